// The blueprint: a measured table's description (groups, sizes, means, spreads, pairing) turned
// into a spec of the statistical chart module whose points are drawn afresh from a seed, so the
// simulated twin resembles the design without holding a single measured value.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "measured/analysis/measured_dataset.h"
#include "measured/analysis/processing.h"

namespace tsy::measured {

inline constexpr std::size_t kBlueprintMaxGroups = 16;
inline constexpr std::size_t kBlueprintMaxN = 10000;

// What the blueprint is built from.
struct BlueprintInput {
  ProcessingInput processing;
  std::vector<ProcessingStep> steps;  // the user's; transforms and normalisations are left out
  DatasetDesign design;               // its decimals are not read
  int ingestDecimals = 0;
  std::string sourceName;
  std::string sourceSha256;
  std::vector<std::string> seedCodes;  // candidates, tried in order
  std::string at;                      // the history entry's ISO 8601 UTC time
};

// The stats module's spec (its JSON form) and the notes for the user.
struct BlueprintResult {
  nlohmann::json spec;
  std::vector<std::string> notes;
};

// Fails (tsy::Failure) when every candidate seed reproduces an uploaded group, or when no
// candidate is a seed code at all.
BlueprintResult buildBlueprint(const BlueprintInput& input);

// The stats parameters before the module's normalisation, with the description notes; the
// uploaded values of each described group come back in `uploaded`.
struct BlueprintParams {
  nlohmann::json params;
  std::vector<std::string> notes;
  std::vector<std::vector<double>> uploaded;
};
BlueprintParams blueprintParams(const BlueprintInput& input);

}  // namespace tsy::measured
