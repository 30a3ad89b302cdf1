// Text lengths and cuts in UTF-16 code units, as the page counts them, over UTF-8 strings.
// Lone surrogates travel in UTF-8 strings in their three-byte (WTF-8) form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tsy {

// Number of UTF-16 code units of a UTF-8 text; a malformed byte counts as one unit (U+FFFD).
std::size_t utf16Length(std::string_view utf8);

// The longest prefix of at most maxUnits UTF-16 code units; never splits a surrogate pair
// or a UTF-8 sequence.
std::string utf16Cut(std::string_view utf8, std::size_t maxUnits);

// User text with the control characters U+0000..U+001F and U+007F replaced by spaces.
std::string cleanUserText(std::string_view utf8);

// Trims white space at both ends as JavaScript's trim does (Unicode spaces such as
// U+3000 and U+00A0, line terminators and the byte-order mark).
std::string_view trimText(std::string_view utf8);

// Conversions; malformed UTF-8 bytes become U+FFFD, lone surrogates survive both ways.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// Orders two UTF-8 texts by their UTF-16 code units (the order of JavaScript's sort).
bool utf16Less(std::string_view a, std::string_view b);

// Decodes one code point at pos and advances pos; malformed input yields U+FFFD and one byte.
char32_t decodeUtf8(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 (WTF-8 for a lone surrogate) form of a code point.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace tsy
