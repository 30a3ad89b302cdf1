// Just enough XML reading for verification: elements found by local name, attribute values,
// element texts and entity decoding, over text of any quality. Never fails; what it cannot
// find it leaves out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsy::xml {

// One start tag: its local name (prefix removed), its text from "<" to ">" and where it ends.
struct Tag {
  std::string_view localName;
  std::string_view text;
  std::size_t end = 0;  // just after ">"
  bool selfClosing = false;
};

// The next start tag at or after `from` whose local name is `name` (any prefix); nothing at the end.
std::optional<Tag> nextTag(std::string_view text, std::string_view name, std::size_t from = 0);

// Number of start tags with that local name.
std::size_t countTags(std::string_view text, std::string_view name);

// The attributes of a tag in order: the name as written (with prefix) and the decoded value.
std::vector<std::pair<std::string_view, std::string>> attributes(const Tag& tag);

// The decoded value of the attribute written exactly as `name`.
std::optional<std::string> attribute(const Tag& tag, std::string_view name);

// The first `name="value"` anywhere in the text (name preceded by white space), decoded.
std::optional<std::string> attributeAnywhere(std::string_view text, std::string_view name);

// The raw content between a start tag and the matching end tag of the same name (nesting
// of the same name is not followed); empty for a self-closing tag or a missing end.
std::string_view content(std::string_view text, const Tag& tag);

// The decoded character data of a content, tags removed.
std::string textOf(std::string_view content);

// &amp; &lt; &gt; &quot; &apos; and numeric references decoded; unknown ones kept as written.
std::string unescape(std::string_view text);

}  // namespace tsy::xml
