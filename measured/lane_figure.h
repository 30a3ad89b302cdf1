// The lane-quantification figure: the image with its regions and lane separators, one profile
// panel per region and the relative amounts, framed as measured data with the image's name.
#pragma once

#include <optional>
#include <string>

#include "engine/base/language.h"
#include "measured/lanes/lane_workup.h"
#include "render/frame/frame_types.h"

namespace tsy::measured {

// The frame input of a work-up at a scale in a language (the board's tile takes it as it is).
FrameInput laneFrameInput(const LaneWorkup& w, double scale, Language lang);

// The image's plot box inside the image panel at scale 1: (1, 22, u, f).
PlotBox laneImageBox(const HeldImage& image);

// "{0} 个区域 × {1} 道，基线{2}" or its English twin.
std::string laneDetail(const LaneSpec& spec, Language lang);

}  // namespace tsy::measured
