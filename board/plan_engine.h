// PlanEngine: the figure board. It fills the plan's slots with tiles from the two track engines,
// letters and composes them, and exports, packs and opens boards.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/plan/plan.h"
#include "engine/base/engine_output.h"
#include "engine/core/simulation_engine.h"
#include "engine/export/output_file.h"
#include "measured/measured_engine.h"
#include "render/frame/frame_types.h"

namespace tsy {

// What one slot became on the board.
struct BoardSlotState {
  std::string id;
  std::string title;
  std::optional<std::string> label;  // drawn slots only
  std::string holds;                 // simulated, measured, empty or error
  std::string line;
  std::vector<std::string> notes;
};

// The board built from a plan: tiles to compose and everything the answers report.
struct BuiltBoard {
  board::Plan plan;
  std::vector<Tile> tiles;
  std::vector<BoardSlotState> slots;
  std::vector<nlohmann::ordered_json> records;  // per drawn slot, for the manifest
  std::vector<std::string> simulated;           // labels of simulated tiles
  std::vector<std::string> measured;            // labels of measured tiles
  std::vector<std::string> warnings;
  std::vector<std::pair<std::string, std::string>> failures;  // slot title (or id) and message
  std::string checkCode;
};

// A finished board export: the files in bundle order (the manifest last).
struct BoardExport {
  std::string baseName;
  std::string checkCode;
  std::vector<OutputFile> files;
  std::vector<std::string> fingerprints;
  std::vector<std::string> simulated;
  std::vector<std::string> warnings;
  int width = 0;
  int height = 0;
  std::int64_t ms = 0;
};

// The board's export choices read like the measured track's: scale 1..5, dpi 72..1200.
using BoardExportOptions = MeasuredExportOptions;

class PlanEngine {
 public:
  PlanEngine(SimulationEngine& sim, MeasuredEngine& measured) : sim_(sim), measured_(measured) {}

  BuiltBoard build(const nlohmann::json& planInput, double scale);

  // `p-render`: the board's pixels (a transparent 1 x 1 image before any slot can be drawn).
  EngineOutput render(const nlohmann::json& planInput, const nlohmann::json& scale);

  // `p-export`: PNG, SVG, panel list and manifest; fails while a slot cannot be drawn.
  BoardExport exportBoard(const nlohmann::json& planInput, const BoardExportOptions& options);

  // `p-pack`: the board project with every measured source its slots use.
  std::vector<std::uint8_t> pack(const nlohmann::json& planInput, std::chrono::system_clock::time_point at);

  // Opening a board project: its sources imported, the plan normalised, notes for sources that
  // are missing or changed.
  nlohmann::json open(std::span<const std::uint8_t> bytes, std::span<const std::string> known);

 private:
  SimulationEngine& sim_;
  MeasuredEngine& measured_;
};

// The `p-export` answer; every file's bytes move into a buffer referenced as {"$buffer": i}.
EngineOutput boardExportAnswer(BoardExport&& exported);

}  // namespace tsy
