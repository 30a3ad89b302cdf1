// One XML part of a workbook streamed through expat, element names reduced to their local
// part. Documents with a DOCTYPE are refused: no entity declarations, no entity expansion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tsy::measured {

// The attributes of one start tag as expat hands them over ("uri|local" for namespaced names).
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** raw) : raw_(raw) {}

  // The value of the attribute with this local name and no namespace ("r", "t", "Id").
  std::optional<std::string_view> plain(std::string_view name) const;
  // The value of the first attribute with this local name in any namespace ("r:id").
  std::optional<std::string_view> namespaced(std::string_view name) const;

 private:
  const char** raw_;
};

// What the parse reports, in document order; text may come in several pieces.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view chars) = 0;
};

// Parses the whole part. Malformed XML and any DOCTYPE fail with `failure` as a Failure;
// an exception thrown by the handler stops the parse and is thrown on unchanged.
void parseXml(std::span<const std::uint8_t> bytes, XmlHandler& handler, const std::string& failure);

}  // namespace tsy::measured
