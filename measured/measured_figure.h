// The measured figure: one group comparison chart of the usable values, framed as measured
// data with the source and processing in its footer. Nothing on it marks simulation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/language.h"
#include "render/frame/frame_types.h"
#include "stats/group_analysis.h"

namespace tsy::measured {

struct MeasuredFigureInput {
  const stats::GroupDataset* dataset = nullptr;
  std::vector<std::vector<bool>> imputed;  // per group, parallel to its values
  const stats::GroupAnalysis* analysis = nullptr;
  nlohmann::json style;  // resolved
  std::string yTitle;
  bool rescaled = false;  // a step changed the scale: the kind's bounds no longer apply
  double lower = 0;
  double upper = 100;
  int decimals = 2;
  MeasuredRecord record;
  double scale = 1;
  std::optional<SvgMeta> svg;
};

// The chart framed as measured data; the board takes the frame input as a tile.
FrameInput measuredFrameInput(const MeasuredFigureInput& input);
ComposedFigure measuredFigure(const MeasuredFigureInput& input);

// The y title: the name, with the unit in full-width brackets when there is one.
std::string measuredYTitle(const std::string& name, const std::string& unit);

}  // namespace tsy::measured
