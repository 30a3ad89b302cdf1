// The work-up every lane request starts from: the spec normalised against the held image, the
// automatic polarity and region where asked, the lane profiles and band volumes, relative and
// loading-control values, notes, the bands table and the check code.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/language.h"
#include "engine/catalogue/result_table.h"
#include "measured/lanes/held_image.h"
#include "measured/lanes/lane_spec.h"

namespace tsy::measured {

inline constexpr const char* kImageMissing = "图片不在内存里，请重新导入";

// One region's band in one lane.
struct Band {
  std::size_t region = 0;
  std::size_t lane = 0;
  std::vector<double> profile;   // one value per row of the region's box
  std::vector<double> baseline;  // one value per row
  double volume = 0;
  double limit = 0;  // detection limit
  bool detected = false;
  double saturated = 0;  // fraction of saturated pixels in the window
  int column0 = 0;       // measurement window: first and past-the-end pixel columns
  int column1 = 0;
};

struct LaneQuantification {
  bool dark = false;        // the signal was inverted
  std::vector<Band> bands;  // region by region, lane by lane
  std::vector<std::vector<std::optional<double>>> relative;  // per region, per lane
  std::optional<std::vector<std::vector<std::optional<double>>>> normalized;  // with a loading control
  std::vector<std::string> notes;
};

// The automatic decision: dark bands on a light background (to be inverted) or not.
bool automaticDark(const HeldImage& image);

// The region suggested for a row of bands under the given inversion.
LaneRegion automaticRegion(const HeldImage& image, bool dark);

// The suggestion for a fresh import: source, one automatic region, every other field default.
LaneSpec suggestedSpec(const HeldImage& image);

// Profiles, baselines, volumes, limits, relative and corrected values and notes of a spec whose
// regions are set (windows kept inside the image).
LaneQuantification quantifyLanes(const HeldImage& image, const LaneSpec& spec, Language lang);

struct LaneWorkup {
  const HeldImage* image = nullptr;
  LaneSpec spec;  // normalised, with the region actually used
  LaneQuantification result;
  ResultTable bands;  // id "bands"
  std::string checkCode;
};

// Fails with kImageMissing when the image is not held (nullptr) and with the refusal text for a
// refused image.
LaneWorkup laneWorkUp(const HeldImage* image, const nlohmann::json& specInput, Language lang);

// The lane scheme tag, app version, image SHA-256 and canonical settings, as a check code.
std::string laneCheckCode(const HeldImage& image, const LaneSpec& spec);

}  // namespace tsy::measured
