/*
 * Serialises a JSON value into one fixed text, so that equal records give equal bytes to hash.
 * canonicalText starts an empty string and appendCanonical walks the value depth first, appending
 * to that same string all the way down. Strings and object keys both go through appendJsonString,
 * which decodes the UTF-8 and escapes it one code point at a time. A change to any byte written
 * here changes every hash taken over the text.
 */
#include "engine/provenance/canonical_text.h"

#include <algorithm>
#include <vector>

#include "engine/text/number_text.h"
#include "engine/text/utf16.h"

namespace tsy {
namespace {

void appendHexEscape(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

void appendCanonical(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object: {
      // Pointers to the keys are sorted rather than copies; they stay valid because the object is
      // const throughout the call.
      std::vector<const std::string*> keys;
      keys.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) {
        // Dropping discarded entries before the output loop keeps the comma logic below simple:
        // first then refers to entries that are really written.
        if (!it.value().is_discarded()) keys.push_back(&it.key());
      }
      // UTF-16 order differs from byte order above U+FFFF: U+1F600 begins with unit D83D and so
      // precedes U+FF21, although its UTF-8 bytes compare greater.
      std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return utf16Less(*a, *b); });
      out += '{';
      bool first = true;
      for (const std::string* key : keys) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, *key);
        out += ':';
        appendCanonical(out, value.find(*key).value());
      }
      out += '}';
      break;
    }
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        // An element cannot be left out like an object entry, because that would shift the
        // positions of those after it.
        if (element.is_discarded()) {
          out += "null";
        } else {
          appendCanonical(out, element);
        }
      }
      out += ']';
      break;
    }
    case Type::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      break;
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float: {
      // Integers go through double as well, so 1 and 1.0 give the same text; beyond 2^53 digits
      // can round, as 12345678901234567 becomes 12345678901234568.
      const double x = value.get<double>();
      if (std::isfinite(x)) {
        appendNumberText(out, x);
      } else {
        out += "null";
      }
      break;
    }
    case Type::null:
    case Type::discarded:
    case Type::binary:
      out += "null";
      break;
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // The loop has no step of its own: decodeUtf8 has to move pos forward, or it would not end.
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, pos);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Surrogates have no valid UTF-8 form, so they are escaped like the remaining control
        // characters; everything else, "/" and non-ASCII text included, is written unescaped.
        if (cp < 0x20 || (cp >= 0xD800 && cp < 0xE000)) {
          appendHexEscape(out, static_cast<unsigned>(cp));
        } else {
          appendUtf8(out, cp);
        }
    }
  }
  out += '"';
}

std::string canonicalText(const nlohmann::json& value) {
  std::string out;
  appendCanonical(out, value);
  return out;
}

}  // namespace tsy
