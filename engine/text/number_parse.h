// Reading a number typed as text: plain decimal and exponent notation, surrounding white space
// allowed ("1e3", " -2.5 ", "+.5"). Anything else, blank text included, is not a number.
#pragma once

#include <optional>
#include <string_view>

namespace tsy {

std::optional<double> parseNumberText(std::string_view text);

}  // namespace tsy
