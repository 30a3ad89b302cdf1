// exportFigure: the whole bundle of a simulated figure (PNG, one CSV per table, workbook,
// module files, SVG, optional extra views, manifest) and the `export` answer built from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/provenance_fields.h"
#include "engine/core/simulation_engine.h"
#include "engine/export/output_file.h"

namespace tsy {

// Export settings after rounding and clamping.
struct ExportOptions {
  int scale = 1;  // 1..5
  int dpi = 300;  // 72..1200
  bool includeCleanAndAnnotated = false;
  std::optional<std::chrono::system_clock::time_point> at;  // export time; now when absent
};

// The request's options: scale and dpi rounded and clamped; missing, zero or non-numeric
// values take the defaults.
ExportOptions exportOptionsFromJson(const nlohmann::json& options);

// The benchmarked instrument of a module's profile, as the export records it.
struct ExportInstrument {
  std::string id;
  std::string vendor;
  std::string model;
  std::string software;
  std::string chromeStyle;
};

// One timed step of an export, in whole milliseconds.
struct ExportPart {
  std::string name;
  std::int64_t ms = 0;
};

// A finished export: the files in bundle order (the manifest last) and what the answer adds.
struct FigureExport {
  std::string baseName;
  std::vector<ExportPart> parts;
  std::vector<OutputFile> files;
  std::vector<std::string> fingerprints;
  nlohmann::ordered_json manifest;
  int width = 0;
  int height = 0;
  std::int64_t ms = 0;
};

FigureExport exportFigure(SimulationEngine& engine, const nlohmann::json& specInput, const ExportOptions& options);

// The `export` answer; every file's bytes move into a buffer referenced as {"$buffer": i}.
EngineOutput exportAnswer(FigureExport&& exported);

// "SIM_" + module id + "_" + seed code + "_" + check code.
std::string simulatedBaseName(const ResolvedSpec& resolved, const GeneratedSet& generated);

// The lines of the workbook's provenance sheet.
std::vector<std::string> exportProvenanceLines(const ResolvedSpec& resolved, const GeneratedSet& generated,
                                               const ExportInstrument* instrument);

// The embedded keys of the exported figures: the provenance fields with the instrument's
// model and software after the device serial.
TextFields exportProvenanceFields(const ResolvedSpec& resolved, const GeneratedSet& generated,
                                  const ExportInstrument* instrument);

// The manifest fields of this export, before the files (purpose ... blueprint).
nlohmann::ordered_json exportManifestHead(const ResolvedSpec& resolved, const GeneratedSet& generated,
                                          const ExportInstrument* instrument);

}  // namespace tsy
