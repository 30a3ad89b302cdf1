// The calibration pattern's dataset: a fluorescence field of Gaussian spots on an uneven
// background, with grain noise.
#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "modules/module_definition.h"

namespace tsy::foundation {

// One simulated spot, in field pixels.
struct Spot {
  double x = 0;
  double y = 0;
  double sigma = 0;
  double peak = 0;
};

// The generated field and what it was made from.
struct FoundationData : Dataset {
  int width = 0;
  int height = 0;
  std::vector<float> field;       // height * width, row-major
  std::vector<float> background;  // height * width, row-major
  std::vector<Spot> spots;
};

std::shared_ptr<const FoundationData> generate(const nlohmann::json& params, const RandomStream& stream);

// "field" and "background", both [height, width] in a.u.
std::vector<NumericLayer> numeric(const FoundationData& data);

}  // namespace tsy::foundation
