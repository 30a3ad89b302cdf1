// A text made safe as the stem of an exported file's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tsy {

// Every run of white space or of \ / : * ? " < > | becomes one underscore; cut to maxUnits
// UTF-16 units on a code-point boundary; the fallback when nothing is left.
std::string fileStem(std::string_view text, std::size_t maxUnits, std::string_view fallback);

}  // namespace tsy
