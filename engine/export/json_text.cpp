/*
 * Serialises a JSON tree by walking it recursively and appending to one string. Line breaks and
 * indentation come from newline alone, so an indent of 0 turns the same walk into the one-line
 * form.
 */
#include "engine/export/json_text.h"

#include "engine/provenance/canonical_text.h"
#include "engine/text/number_text.h"

namespace tsy {

namespace {

// With indent 2 and depth 3 this adds a line break and six spaces.
void newline(std::string& out, int indent, int depth) {
  if (indent <= 0) return;
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
}

void write(std::string& out, const nlohmann::ordered_json& v, int indent, int depth) {
  using Type = nlohmann::ordered_json::value_t;
  switch (v.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      return;
    case Type::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Type::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      // Kept apart from the signed case so that values above the int64 maximum survive.
      out += std::to_string(v.get<std::uint64_t>());
      return;
    case Type::number_float: {
      const double x = v.get<double>();
      // The difference is 0 for every finite number and NaN for NaN or infinity, and NaN compares
      // unequal to 0.
      if (x - x != 0) {  // NaN or infinite
        out += "null";
      } else {
        appendNumberText(out, x);
      }
      return;
    }
    case Type::string:
      appendJsonString(out, v.get_ref<const std::string&>());
      return;
    case Type::binary:
      out += "null";
      return;
    case Type::array: {
      // Without this early return the two newline calls would split an empty array over several
      // lines.
      if (v.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& element : v) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, depth + 1);
        write(out, element, indent, depth + 1);
      }
      // The closing bracket goes back to the container's own depth, one level left of its
      // elements.
      newline(out, indent, depth);
      out.push_back(']');
      return;
    }
    case Type::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, depth + 1);
        appendJsonString(out, it.key());
        out += indent > 0 ? ": " : ":";
        write(out, it.value(), indent, depth + 1);
      }
      newline(out, indent, depth);
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

std::string jsonText(const nlohmann::ordered_json& value, int indent) {
  std::string out;
  write(out, value, indent, 0);
  return out;
}

}  // namespace tsy
