#include "board/cohort/cohort_code.h"

namespace tsy::board {

std::optional<std::string> normalizeCohortCode(std::string_view text) {
  std::string code;
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') {
      code += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
      code += c;
    }
  }
  const std::size_t first = code.find_first_not_of('-');
  if (first == std::string::npos) return std::nullopt;
  code = code.substr(first, code.find_last_not_of('-') - first + 1);
  if (code.size() > 24) code.resize(24);
  return code;
}

}  // namespace tsy::board
