// JSON text of the files an export writes (manifests, project records): keys in insertion
// order, numbers through numberText, non-ASCII characters written literally.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tsy {

// The value as JSON text indented by `indent` spaces per level (0: one line, no spaces).
// Non-finite numbers are written as null; malformed UTF-8 becomes U+FFFD.
std::string jsonText(const nlohmann::ordered_json& value, int indent = 2);

}  // namespace tsy
