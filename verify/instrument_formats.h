// The sniffer's per-format readers, in the order the sniffer tries them. Each returns nothing
// when its test does not recognise the file, and throws Failure when a recognised file's
// structure is damaged.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "verify/instrument_sniffer.h"
#include "verify/verify_texts.h"

namespace tsy::instrument_formats {

// Bytes read as text without copying.
inline std::string_view asText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A header value, or the words for one that the file does not write.
inline std::string orNotWritten(const std::string& value) {
  return value.empty() ? std::string(verify_texts::kNotWritten) : value;
}

// Sets origin and sentinel flag: simulated when the sentinel test or the statement test holds.
void settle(InstrumentFormat& format, bool sentinel, bool statement);

std::optional<InstrumentFormat> sniffAbif(std::span<const std::uint8_t> bytes);
std::optional<InstrumentFormat> sniffFcs(std::span<const std::uint8_t> bytes);
std::optional<InstrumentFormat> sniffTiff(std::span<const std::uint8_t> bytes);
std::optional<InstrumentFormat> sniffNifti(std::span<const std::uint8_t> bytes);
std::optional<InstrumentFormat> sniffRdml(const ZipContents& entries);
// `head` is the first 8192 bytes as text, byte-order mark removed.
std::optional<InstrumentFormat> sniffMzml(std::span<const std::uint8_t> bytes, std::string_view head);
std::optional<InstrumentFormat> sniffAtf(std::span<const std::uint8_t> bytes, std::string_view head);
std::optional<InstrumentFormat> sniffItc(std::string_view name, std::string_view head);
std::optional<InstrumentFormat> sniffKeyedText(std::string_view name, std::string_view head);

}  // namespace tsy::instrument_formats
