// Journal looks of charts: which theme a panel gets and what each theme switches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tsy {

// A chart look by its short id: "prism", "npg", "cell", "lancet", "aaas", ...; other ids draw
// the plain look.
using JournalTheme = std::string;

// Colour of axes, ticks, tick labels, titles and default marks.
inline constexpr std::string_view kInk = "#1e293b";

// The given theme, else one picked by the panel id: "seahorse" -> npg, "alpha" -> lancet,
// "qpcr" -> cell, otherwise prism.
JournalTheme defaultTheme(std::string_view panelId, const std::optional<JournalTheme>& theme);

// npg, prism and cell draw without grid lines unless asked.
bool isMinimalTheme(const std::optional<JournalTheme>& theme);

// Tick length in px: 5 for prism and npg, 4.5 otherwise.
double themeTickLength(const std::optional<JournalTheme>& theme);

}  // namespace tsy
