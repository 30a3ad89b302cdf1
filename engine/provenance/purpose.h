// What the user declares a simulated figure is for, with its labels in both languages.
#pragma once

#include <string>
#include <string_view>

namespace tsy {

// "teaching", "layout", "pipeline" or "method"; anything else becomes "teaching".
std::string normalizePurpose(std::string_view id);

// The label of a purpose ("教学演示" ... or "Teaching demonstration" ...); an unknown id gives
// the teaching label.
std::string purposeLabel(std::string_view id, bool english = false);
std::string purposeHint(std::string_view id, bool english = false);

}  // namespace tsy
