// The engine's default language, for measured-data and board requests that carry none.
// Kept a pure function of its inputs; the caller reads the thread name and environment once.
#pragma once

#include <optional>
#include <string>

#include "render/labels/text_settings.h"

namespace tsy {

// Where the interface language can come from, strongest first.
struct UiLanguageSources {
  std::optional<std::string> globalOverride{};  // __TSY_UI_LANG__, when the page set one
  std::string threadName{};                     // name of the engine thread
  std::optional<std::string> storedSetting{};   // the stored interface setting tsy.uiLang
  std::optional<std::string> environment{};     // the TSY_UI_LANG environment variable
};

// The thread name that asks for an English engine.
inline constexpr const char* kEnglishEngineThread = "tsy-engine-en";

// A global override of "en" or "zh" decides; otherwise English when the thread is
// tsy-engine-en, the stored setting is "en" or the environment variable is "en"; else Chinese.
Language engineDefaultLanguage(const UiLanguageSources& sources);

}  // namespace tsy
