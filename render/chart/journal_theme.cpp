/*
 * Picks a theme id for a panel and answers drawing questions by comparing ids; an unset theme
 * counts as plain, so resolve it with defaultTheme first.
 */
#include "render/chart/journal_theme.h"

namespace tsy {

JournalTheme defaultTheme(std::string_view panelId, const std::optional<JournalTheme>& theme) {
  if (theme) return *theme;
  // An id holding several of these words takes the first match.
  if (panelId.find("seahorse") != std::string_view::npos) return "npg";
  if (panelId.find("alpha") != std::string_view::npos) return "lancet";
  if (panelId.find("qpcr") != std::string_view::npos) return "cell";
  return "prism";
}

bool isMinimalTheme(const std::optional<JournalTheme>& theme) {
  return theme && (*theme == "npg" || *theme == "prism" || *theme == "cell");
}

double themeTickLength(const std::optional<JournalTheme>& theme) {
  return theme && (*theme == "prism" || *theme == "npg") ? 5 : 4.5;
}

}  // namespace tsy
