/*
 * Pulls tags, attributes and text out of XML by scanning the characters, without building a tree
 * or checking that the document is well formed. nextTag finds an opening tag and records where it
 * ends; attributes and content then work from that Tag, and countTags resumes from its end.
 * Attribute values and text pass through unescape. Attribute names and content are returned as
 * views, so the scanned text must outlive them.
 */
#include "verify/xml_scan.h"

#include <cstring>

#include "engine/text/utf16.h"

namespace tsy::xml {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A slash ends a name, so a closing tag gives nextTag an empty name, while ! and ? stay in the
// name and are tested there.
bool isNameChar(char c) { return !isSpace(c) && c != '/' && c != '>' && c != '=' && c != '<' && c != '"' && c != '\''; }

// The position just after the ">" that closes the tag opened at `open`, skipping quoted
// values; npos when the text ends first.
std::size_t tagEnd(std::string_view text, std::size_t open) {
  // Holds the quote character that opened the current value, or 0 outside one; the other kind of
  // quote inside a value is ordinary text.
  char quote = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Expects text starting with "<". The namespace prefix is kept, because content needs it to build
// the closing tag.
std::string_view rawName(std::string_view tagText) {
  std::size_t end = 1;
  while (end < tagText.size() && isNameChar(tagText[end])) ++end;
  return tagText.substr(1, end - 1);
}

}  // namespace

std::optional<Tag> nextTag(std::string_view text, std::string_view name, std::size_t from) {
  for (std::size_t open = text.find('<', from); open != std::string_view::npos; open = text.find('<', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && isNameChar(text[end])) ++end;
    std::string_view raw = text.substr(open + 1, end - open - 1);
    if (raw.empty() || raw.front() == '/' || raw.front() == '!' || raw.front() == '?') continue;
    // Matching ignores the namespace prefix: svg:metadata is found under the name metadata.
    const std::size_t colon = raw.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? raw : raw.substr(colon + 1);
    if (local != name) continue;
    const std::size_t close = tagEnd(text, open);
    // A matching tag that never closes ends the search; no later "<" is tried.
    if (close == std::string_view::npos) return std::nullopt;
    Tag tag;
    tag.localName = local;
    tag.text = text.substr(open, close - open);
    // An offset into the whole text, not into the tag, so a caller can pass it back as `from`.
    tag.end = close;
    // The character before the final ">" decides: in "<a/>" that is index 2 of 4.
    tag.selfClosing = tag.text.size() >= 2 && tag.text[tag.text.size() - 2] == '/';
    return tag;
  }
  return std::nullopt;
}

std::size_t countTags(std::string_view text, std::string_view name) {
  std::size_t count = 0;
  for (auto tag = nextTag(text, name); tag; tag = nextTag(text, name, tag->end)) ++count;
  return count;
}

std::vector<std::pair<std::string_view, std::string>> attributes(const Tag& tag) {
  std::vector<std::pair<std::string_view, std::string>> out;
  const std::string_view t = tag.text;
  // Skips "<" and the full name with its prefix.
  std::size_t i = 1 + rawName(t).size();
  while (i < t.size()) {
    while (i < t.size() && isSpace(t[i])) ++i;
    const std::size_t nameStart = i;
    while (i < t.size() && isNameChar(t[i])) ++i;
    // No name here means the closing "/" or ">" was reached, or something that is not an
    // attribute.
    if (i == nameStart) break;
    const std::string_view attrName = t.substr(nameStart, i - nameStart);
    while (i < t.size() && isSpace(t[i])) ++i;
    // A name without a value is dropped; the scan goes on from the next name.
    if (i >= t.size() || t[i] != '=') continue;
    ++i;
    while (i < t.size() && isSpace(t[i])) ++i;
    // An unquoted value stops the scan, and the attributes read so far are still returned.
    if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) break;
    const char quote = t[i];
    const std::size_t valueEnd = t.find(quote, i + 1);
    if (valueEnd == std::string_view::npos) break;
    out.emplace_back(attrName, unescape(t.substr(i + 1, valueEnd - i - 1)));
    i = valueEnd + 1;
  }
  return out;
}

std::optional<std::string> attribute(const Tag& tag, std::string_view name) {
  for (auto& [attrName, value] : attributes(tag)) {
    if (attrName == name) return std::move(value);
  }
  return std::nullopt;
}

std::optional<std::string> attributeAnywhere(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    // Whitespace before and "=" after make this a whole-name match: looking for id passes over
    // both "uid=" and "idx=". The match is not tied to a tag.
    if (at == 0 || !isSpace(text[at - 1])) continue;
    std::size_t i = at + name.size();
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
    const std::size_t end = text.find(text[i], i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return unescape(text.substr(i + 1, end - i - 1));
  }
  return std::nullopt;
}

std::string_view content(std::string_view text, const Tag& tag) {
  if (tag.selfClosing) return {};
  // Uses the name as written, prefix included, since localName would not match "</svg:metadata>".
  const std::string closing = "</" + std::string(rawName(tag.text));
  for (std::size_t at = text.find(closing, tag.end); at != std::string_view::npos; at = text.find(closing, at + 1)) {
    const std::size_t after = at + closing.size();
    // The next character must end the name, otherwise "</row" would also match "</rows>". The
    // first full match ends the content; nested tags of the same name are not counted.
    if (after < text.size() && (text[after] == '>' || isSpace(text[after]))) return text.substr(tag.end, at - tag.end);
  }
  return {};
}

// Tags are removed before entities are decoded, so an escaped "&lt;" is not mistaken for markup:
// "<b>a</b> &lt;c" gives "a <c". An unclosed "<" drops the rest.
std::string textOf(std::string_view raw) {
  std::string stripped;
  stripped.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '<') {
      const std::size_t close = raw.find('>', i);
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else {
      const std::size_t next = raw.find('<', i);
      const std::size_t end = next == std::string_view::npos ? raw.size() : next;
      stripped.append(raw.substr(i, end - i));
      i = end;
    }
  }
  return unescape(stripped);
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and is not decoded again. Anything
// unrecognised stays as literal text.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t semi = text.find(';', i);
    // At most 11 characters may stand between "&" and ";". Beyond that the "&" is copied alone and
    // the following characters go through the loop as usual.
    if (semi == std::string_view::npos || semi - i > 12) {
      out.push_back('&');
      continue;
    }
    const std::string_view entity = text.substr(i + 1, semi - i - 1);
    char simple = 0;
    if (entity == "amp") simple = '&';
    else if (entity == "lt") simple = '<';
    else if (entity == "gt") simple = '>';
    else if (entity == "quot") simple = '"';
    else if (entity == "apos") simple = '\'';
    if (simple != 0) {
      out.push_back(simple);
      i = semi;
      continue;
    }
    if (entity.size() >= 2 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      bool valid = !digits.empty();
      for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        // Testing the range before each multiplication keeps cp from overflowing 32 bits, however
        // many digits follow. For "&#x41;" cp goes 4, then 4 * 16 + 1 = 65, the letter A.
        if (d < 0 || cp > 0x10FFFF) {
          valid = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      // Zero, surrogates and values above U+10FFFF are refused, and the reference is left in the
      // output as written.
      if (valid && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        appendUtf8(out, static_cast<char32_t>(cp));
        i = semi;
        continue;
      }
    }
    out.push_back('&');
  }
  return out;
}

}  // namespace tsy::xml
