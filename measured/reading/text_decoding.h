// Turning the bytes of a text table into UTF-8: UTF-16 with a byte-order mark (Excel's
// "Unicode text"), strict UTF-8 when the bytes are that, otherwise GB18030 (the encoding
// Chinese Excel and instrument software save text in).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tsy::measured {

// True when the bytes are well-formed UTF-8: no overlong forms, surrogates or code points
// above U+10FFFF, no cut sequence at the end.
bool isStrictUtf8(std::string_view bytes);

// GB18030 through the C library's iconv; a byte sequence that is not GB18030 becomes one
// U+FFFD per byte, so nothing is dropped without a trace.
std::string decodeGb18030(std::span<const std::uint8_t> bytes);

// UTF-16 without its byte-order mark; a lone surrogate or a cut last unit becomes U+FFFD.
std::string decodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian);

// The bytes as UTF-8 text: UTF-16 when they begin with its byte-order mark, unchanged when
// strict UTF-8, else decoded as GB18030.
std::string decodeTableText(std::span<const std::uint8_t> bytes);

}  // namespace tsy::measured
