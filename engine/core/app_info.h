// The application's name and version, written into every export and shown by --version.
#pragma once

#include <string_view>

namespace tsy {

inline constexpr std::string_view kAppName = "Tessaly";
inline constexpr std::string_view kAppVersion = "0.1.0";
// The application line: name and version joined by one space.
inline constexpr std::string_view kAppLine = "Tessaly 0.1.0";

}  // namespace tsy
