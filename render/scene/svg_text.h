// Text pieces of SVG output: escaped XML text, 2-decimal numbers and Base64.
#pragma once

#include "engine/text/base64.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tsy {

// &, <, > and " as entities; characters XML 1.0 cannot hold (controls other than tab,
// line feed and carriage return, lone surrogates, U+FFFE, U+FFFF) are dropped and
// malformed UTF-8 becomes U+FFFD. Safe both as element text and as an attribute value.
std::string escapeXml(std::string_view text);

// A coordinate or size: rounded to 2 decimals (ties up) in shortest form; -0 is "0".
std::string svgNumber(double x);


}  // namespace tsy
