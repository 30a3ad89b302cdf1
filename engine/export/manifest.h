// The bundle manifest "tsy-manifest/1": one entry per exported file with its size and
// SHA-256, the provenance record around them, and the manifest file itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/export/output_file.h"

namespace tsy {

inline constexpr std::string_view kManifestFormat = "tsy-manifest/1";

// One exported file as the manifest lists it; the figure fields are set by the caller.
struct ManifestEntry {
  std::string name;
  std::string kind;  // "figure", "table" or "instrument"
  std::uint64_t bytes = 0;
  std::string sha256;
  std::optional<std::string> perceptualHash;  // PNG figures
  std::optional<int> width;                   // PNG and SVG figures
  std::optional<int> height;
  std::optional<int> dpi;  // PNG figures
};

// Name, kind, size and SHA-256 of the final bytes (hashed in place, never copied).
ManifestEntry makeManifestEntry(std::string name, std::string kind, std::span<const std::uint8_t> bytes);

// The entry's record: name, kind, bytes, sha256, then the figure fields that are set.
nlohmann::ordered_json toJson(const ManifestEntry& entry);

// The simulated manifest: format, both statements, dataOrigin and deviceSn, then the given
// fields in their order, then signature (null).
nlohmann::ordered_json simulatedManifest(const nlohmann::ordered_json& fields);

// The manifest as its file: base + ".manifest.json", indented by two spaces, final line feed.
OutputFile manifestFile(std::string_view baseName, const nlohmann::ordered_json& manifest);

// Manifest kind of a module file: "instrument" for instrument formats, else "table".
std::string moduleFileKind(std::string_view suffix);

// ISO 8601 UTC time with milliseconds: 2026-01-31T08:15:30.123Z.
std::string isoUtcText(std::chrono::system_clock::time_point at);

}  // namespace tsy
