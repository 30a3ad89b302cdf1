// The per-kind branches of verification. Each fills in one file's entry; a damaged file makes
// a branch throw Failure, and the caller turns that into the file's "cannot read" line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "verify/instrument_sniffer.h"
#include "verify/verify_report.h"

namespace tsy {

// A file while it is examined: its entry and what the manifest cross-check needs later.
struct CheckedFile {
  VerifiedFile entry;
  std::optional<std::string> imageFingerprint;  // decoded PNGs
  std::optional<nlohmann::json> manifestFiles;  // manifests: their `files` list
};

// Branch 1: PNG text entries, check code, image fingerprint against the known ones.
void checkPng(CheckedFile& file, std::span<const std::uint8_t> bytes, std::span<const std::string> knownImages);

// Branch 2: the provenance attributes of an SVG and its statement.
void checkSvg(CheckedFile& file, std::span<const std::uint8_t> bytes);

// Branch 3: export manifests and other JSON.
void checkJson(CheckedFile& file, std::span<const std::uint8_t> bytes);

// Branch 4: projects, RDML packages and workbooks.
void checkZip(CheckedFile& file, std::span<const std::uint8_t> bytes);

// Branch 5: instrument files and plain tables.
void checkOther(CheckedFile& file, std::span<const std::uint8_t> bytes, std::string_view head);

// The info line of a recognised instrument file, then the warning when it is simulated, or,
// with `reportClean`, the line saying no marks were found.
void addInstrumentLines(VerifiedFile& entry, const InstrumentFormat& format, bool reportClean);

// JSON parsed with a nesting limit, so a hostile file cannot exhaust the stack; nothing when
// the text is not JSON.
std::optional<nlohmann::json> parseJsonSafely(std::string_view text);

}  // namespace tsy
