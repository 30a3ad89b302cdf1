// MeasuredEngine: the measured-data track. It holds the imported source files for as long as
// the engine thread lives, keyed by their SHA-256, and answers every measured request by
// recomputing the analysis from the stored file and the spec the request carries.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/engine_output.h"
#include "engine/base/language.h"
#include "engine/export/output_file.h"
#include "measured/lanes/held_image.h"
#include "measured/lanes/lane_workup.h"
#include "measured/table_types.h"
#include "render/frame/frame_types.h"

namespace tsy {

// A finished measured export: the files in bundle order (the manifest last).
struct MeasuredExport {
  std::string baseName;
  std::vector<OutputFile> files;
  nlohmann::ordered_json manifest;
  std::string legend;
  std::string checkCode;
  int width = 0;
  int height = 0;
  std::int64_t ms = 0;
};

struct MeasuredExportOptions {
  int scale = 1;  // 1..5
  int dpi = 300;  // 72..1200
  std::optional<std::chrono::system_clock::time_point> at;
};

// Scale and dpi rounded and clamped; missing, zero or non-numeric values take the defaults.
MeasuredExportOptions measuredExportOptionsFromJson(const nlohmann::json& options);

// What the board draws for a measured analysis or a lane quantification.
struct MeasuredTile {
  FrameInput input;
  std::string line;
  std::string checkCode;
  std::string sourceName;
  std::string sourceSha256;
  std::vector<std::string> notes;
};

class MeasuredEngine {
 public:
  explicit MeasuredEngine(Language lang = Language::Zh) : lang_(lang) {}

  // `m-load`: reads and stores the file (a new import of the same bytes replaces the entry and
  // decides refusal afresh) and returns its descriptor.
  nlohmann::json load(std::string_view name, std::span<const std::uint8_t> bytes, std::span<const std::string> known);

  // The stored file with this SHA-256, or nullptr.
  const measured::TableFile* find(const std::string& sha256) const;

  EngineOutput render(const nlohmann::json& spec, const nlohmann::json& scale) const;
  nlohmann::json robustness(const nlohmann::json& spec) const;
  nlohmann::json blueprint(const nlohmann::json& spec, const nlohmann::json& seedCodes) const;
  MeasuredExport exportAnalysis(const nlohmann::json& spec, const MeasuredExportOptions& options) const;

  // `m-image`: decodes and holds the image (the same bytes again replace the entry) and returns
  // its description with the suggested spec.
  nlohmann::json loadImage(std::string_view name, std::vector<std::uint8_t> bytes, std::span<const std::string> known);
  // `m-lanes`: the figure of a lane spec, its tables, notes and check code.
  EngineOutput renderLanes(const nlohmann::json& spec, const nlohmann::json& scale) const;
  // `m-lanes-export`: PNG, SVG, workbook and manifest of a lane quantification.
  MeasuredExport exportLanes(const nlohmann::json& spec, const MeasuredExportOptions& options) const;
  // A lane quantification as a board tile.
  MeasuredTile laneTile(const nlohmann::json& spec, double scale, Language lang) const;
  // A table analysis as a board tile.
  MeasuredTile tile(const nlohmann::json& spec, double scale, Language lang) const;
  // The held file bytes of an image, or nullptr.
  const std::vector<std::uint8_t>* imageBytes(const std::string& sha256) const;

 private:
  const measured::TableFile* fileOf(const nlohmann::json& spec) const;
  const measured::HeldImage* imageOf(const nlohmann::json& spec) const;

  Language lang_;
  std::map<std::string, measured::TableFile> files_;
  std::map<std::string, measured::HeldImage> images_;
};

// The descriptor the page receives: sha256, name, size, kind, sheets and, when refused, refused.
nlohmann::json describe(const measured::TableFile& file);

// The `m-export` answer; every file's bytes move into a buffer referenced as {"$buffer": i}.
EngineOutput measuredExportAnswer(MeasuredExport&& exported);

}  // namespace tsy
