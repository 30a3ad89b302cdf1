// The language a figure, table, narrative or message is written in.
#pragma once

#include <string_view>

namespace tsy {

enum class Language { Zh, En };

// "zh" or "en".
constexpr std::string_view languageCode(Language lang) { return lang == Language::En ? "en" : "zh"; }

}  // namespace tsy
