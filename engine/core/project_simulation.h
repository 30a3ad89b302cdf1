// Simulation project files: the normalised spec and export settings, with the numeric layers
// beside them for other programs. Opening regenerates the data from the seed and compares
// its numeric hash with the saved one.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/simulation_engine.h"

namespace tsy {

inline constexpr const char* kNoDataset = "工程文件里没有数据集";

// The export settings a project keeps.
struct ProjectExportSettings {
  int scale = 2;  // 1..5
  int dpi = 300;  // 150, 300 or 600
};

// The scale when it is one of 1..5, else 2; the dpi when it is 150, 300 or 600, else 300.
ProjectExportSettings projectExportSettings(const nlohmann::json& record);

// What a simulation project saves and restores.
struct SimulationProjectState {
  std::string name;
  nlohmann::json spec;  // the normalised spec
  ProjectExportSettings exportOptions;
};

// The outcome of opening: the state, how the regenerated numbers compare with the saved
// hash ("match", "mismatch", "algo-changed" or "not-recorded"), and the repair notes.
struct SimulationOpening {
  SimulationProjectState state;
  std::string hashCheck;
  std::string savedAlgoVersion;
  std::vector<std::string> notes;
};

// The archive of `state` ({name, spec, exportOptions {scale, dpi}}): the spec is resolved and
// generated first, so a bad spec fails with the resolver's message.
std::vector<std::uint8_t> packSimulationProject(SimulationEngine& engine, const nlohmann::json& state,
                                                std::chrono::system_clock::time_point savedAt);
std::vector<std::uint8_t> packSimulationProject(SimulationEngine& engine, const nlohmann::json& state);

// Reads project.json only; the layer files are not read. Fails with the opener's messages
// or the resolver's.
SimulationOpening openSimulationProject(SimulationEngine& engine, std::span<const std::uint8_t> bytes);

// {state {name, spec, exportOptions {scale, dpi}}, hashCheck, savedAlgoVersion, notes}.
nlohmann::json toJson(const SimulationOpening& opening);

}  // namespace tsy
