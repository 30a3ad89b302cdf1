// Texts joined by a separator, as lists in messages and notes are written.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tsy {

inline std::string joinTexts(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace tsy
