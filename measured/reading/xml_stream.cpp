/*
 * Feeds a whole byte buffer to expat in one call and forwards its events to an XmlHandler. The
 * callbacks share one ParseState, which records a handler exception or a DOCTYPE and stops the
 * parser. Once XML_Parse has returned, parseXml turns that state into a C++ exception.
 */
#include "measured/reading/xml_stream.h"

#include <exception>
#include <limits>
#include <memory>

#include <expat.h>

#include "engine/base/failure.h"

namespace tsy::measured {

namespace {

constexpr char kNamespaceSeparator = '|';

std::string_view localName(std::string_view name) {
  // Searches from the right because a namespace URI may itself hold a bar while an XML local name
  // can't: "a|b|row" gives "row".
  const std::size_t bar = name.rfind(kNamespaceSeparator);
  return bar == std::string_view::npos ? name : name.substr(bar + 1);
}

struct ParseState {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  std::exception_ptr error;  // thrown by the handler; C frames must not be unwound
  bool doctype = false;
};

// Every callback stops the parser after the first error and lets nothing escape into expat.
template <typename Call>
void guarded(void* data, Call call) {
  auto* state = static_cast<ParseState*>(data);
  // Expat may still deliver a few callbacks after a stop, so this keeps the first exception from
  // being overwritten.
  if (state->error) return;
  try {
    call(*state);
  } catch (...) {
    state->error = std::current_exception();
    XML_StopParser(state->parser, XML_FALSE);
  }
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  guarded(data, [&](ParseState& s) { s.handler->start(localName(name), XmlAttributes(attributes)); });
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  guarded(data, [&](ParseState& s) { s.handler->end(localName(name)); });
}

void XMLCALL onText(void* data, const XML_Char* chars, int length) {
  guarded(data, [&](ParseState& s) { s.handler->text(std::string_view(chars, static_cast<std::size_t>(length))); });
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* state = static_cast<ParseState*>(data);
  state->doctype = true;
  XML_StopParser(state->parser, XML_FALSE);
}

}  // namespace

std::optional<std::string_view> XmlAttributes::plain(std::string_view name) const {
  // Names and values alternate, ended by a null name. The returned view points into expat's memory
  // and must be copied to outlive the callback.
  for (const char** a = raw_; a[0] != nullptr; a += 2) {
    if (std::string_view(a[0]) == name) return std::string_view(a[1]);
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlAttributes::namespaced(std::string_view name) const {
  for (const char** a = raw_; a[0] != nullptr; a += 2) {
    const std::string_view full(a[0]);
    if (full.find(kNamespaceSeparator) != std::string_view::npos && localName(full) == name) {
      return std::string_view(a[1]);
    }
  }
  return std::nullopt;
}

void parseXml(std::span<const std::uint8_t> bytes, XmlHandler& handler, const std::string& failure) {
  // XML_Parse takes an int length, so a larger size would be mangled by the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw Failure(failure);
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator),
                                                                       XML_ParserFree);
  if (!parser) throw std::bad_alloc();
  ParseState state{parser.get(), &handler, nullptr, false};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  const XML_Status status =
      XML_Parse(parser.get(), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), XML_TRUE);
  // The handler's exception goes first: stopping the parser also sets an error status, which would
  // otherwise replace it with a Failure.
  if (state.error) std::rethrow_exception(state.error);
  // Empty input ends here too, since a document without a root element is an error to expat.
  if (state.doctype || status != XML_STATUS_OK) throw Failure(failure);
}

}  // namespace tsy::measured
