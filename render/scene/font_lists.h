// The two font family lists figures are drawn with, as CSS family lists.
#pragma once

#include <string_view>

namespace tsy {

// Chinese first: statement lines, board tile labels and the corner tag.
inline constexpr std::string_view kCjkFontList =
    "\"PingFang SC\", \"Hiragino Sans GB\", \"Microsoft YaHei\", \"Noto Sans CJK SC\", "
    "\"Source Han Sans SC\", sans-serif";

// Latin first: text primitives, grid panel titles and stack layout labels.
inline constexpr std::string_view kLatinFontList =
    "\"Helvetica Neue\", Arial, \"PingFang SC\", \"Hiragino Sans GB\", \"Microsoft YaHei\", "
    "\"Noto Sans CJK SC\", \"Source Han Sans SC\", sans-serif";

}  // namespace tsy
