// Seed codes such as "QP-2026-7F3A": prefix, four-digit year, four to eight hex digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsy {

// Trims surrounding white space, upper-cases letters and accepts only the full pattern
// ^[A-Z][A-Z0-9]{0,5}-\d{4}-[0-9A-F]{4,8}$; anything else gives nothing.
std::optional<std::string> normalizeSeedCode(std::string_view text);

// prefix (upper-cased) + "-" + year + "-" + the 16 random bits as four capital hex digits.
// The caller supplies the bits from a cryptographic source; the engine never proposes codes.
std::string newSeedCode(std::string_view prefix, int year, std::uint16_t randomBits);

}  // namespace tsy
