// UTF-8 texts as one wchar_t per code point, so that <regex> character classes can name
// CJK characters, superscripts and signs such as − and ≤.
#pragma once

#include <string>
#include <string_view>

#include "engine/text/utf16.h"

namespace tsy {

static_assert(sizeof(wchar_t) == 4, "wide label texts need one wchar_t per code point");

inline std::wstring toWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(static_cast<wchar_t>(decodeUtf8(utf8, pos)));
  return out;
}

inline std::string fromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) appendUtf8(out, static_cast<char32_t>(c));
  return out;
}

}  // namespace tsy
