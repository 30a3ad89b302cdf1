// Which texts of a figure count as labels the user may rename or hide, and which are
// provenance marks that no relabelling ever touches.
#pragma once

#include <string_view>

#include "render/labels/text_settings.h"

namespace tsy {

// Contains 模拟数据, 非实验结果, SIMULATED (any case) or SN followed by five or more digits.
bool isProvenanceText(std::string_view text);

// Whether a figure text is offered for renaming: a short text with a letter that is not a
// number, a number with a unit, a statistic, a symbol run or a provenance mark. In English
// figures Chinese texts are not offered.
bool isLabelCandidate(std::string_view text, Language lang);

// True when text starts with head immediately followed by one of the label separators
// "，", ", ", " · ", " (", "（", ": ", "：" (so "Control, n = 6" starts with "Control").
bool startsWithLabel(std::string_view text, std::string_view head);

}  // namespace tsy
