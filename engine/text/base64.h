// Standard Base64 with padding: byte fields of engine answers in text form, data URLs in SVG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy {

std::string base64(std::span<const std::uint8_t> bytes);

// The bytes of a Base64 text; nothing when it is not valid Base64 (white space is refused too).
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

}  // namespace tsy
