/*
 * Tests the sources from strongest to weakest and returns at the first that decides.
 */
#include "render/labels/ui_language.h"

namespace tsy {

Language engineDefaultLanguage(const UiLanguageSources& sources) {
  if (sources.globalOverride) {
    if (*sources.globalOverride == "en") return Language::En;
    if (*sources.globalOverride == "zh") return Language::Zh;
  }
  if (sources.threadName == kEnglishEngineThread) return Language::En;
  // A stored "zh" does not end the search: with "en" in the environment the result is still
  // English.
  if (sources.storedSetting && *sources.storedSetting == "en") return Language::En;
  if (sources.environment && *sources.environment == "en") return Language::En;
  return Language::Zh;
}

}  // namespace tsy
