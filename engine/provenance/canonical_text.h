// The canonical text of a record, the one form every record hash is taken over.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tsy {

// No white space; object keys sorted by UTF-16 code units; entries whose value is absent
// (a discarded JSON value) left out, absent list elements written as null; numbers in
// shortest round-trip form, non-finite numbers as null; strings with JSON escapes.
std::string canonicalText(const nlohmann::json& value);

// Appends a JSON string literal with the canonical escapes (lone surrogates as \u escapes).
void appendJsonString(std::string& out, std::string_view utf8);

}  // namespace tsy
