// The text width measure that chart layout is computed with, handed in by the caller so the
// builders stay free of any font machinery (the character-count estimate in practice).
#pragma once

#include <functional>
#include <string_view>

namespace tsy {

// Width in px of a text at a font size in px, as layout assumes it before anything is drawn.
using TextWidth = std::function<double(std::string_view text, double sizePx)>;

}  // namespace tsy
