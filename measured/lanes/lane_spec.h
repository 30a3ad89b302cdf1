// LaneSpec: the settings of one lane quantification of an imported image. Sent with every
// request and normalised on arrival; the image it names and the spec decide every answer.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "measured/measured_spec.h"

namespace tsy::measured {

// One row of bands framed by a rectangle, in fractions of the image's width and height.
struct LaneRegion {
  std::string name;  // at most 20 characters; "条带 {n}" when empty
  double x = 0.04;
  double y = 0.4;
  double w = 0.92;
  double h = 0.12;
};

enum class Polarity { automatic, dark, light };  // "auto", "dark", "light"
enum class LaneBaseline { ends, minimum, none };

struct LaneSpec {
  std::string source;  // the image's SHA-256
  Polarity polarity = Polarity::automatic;
  std::vector<LaneRegion> rois;  // at most kMaxRegions; empty asks for the automatic region
  int lanes = 6;                 // 1..24
  double laneWidth = 0.7;        // 0.3..1 of the lane pitch
  LaneBaseline baseline = LaneBaseline::ends;
  std::vector<std::string> labels;  // exactly `lanes` entries
  int control = -1;                 // loading-control region, or -1
  int reference = 0;                // reference lane, 0-based
  std::vector<LogEntry> log;        // the last kMaxLaneLog entries
};

inline constexpr std::size_t kMaxRegions = 6;
inline constexpr std::size_t kMaxLaneLog = 200;

// Never fails: every field out of its rules takes its default or is clamped.
LaneSpec normalizeLaneSpec(const nlohmann::json& input);

nlohmann::json toJson(const LaneSpec& spec);
// The spec as JSON without its log (the manifest's settings and the check code's input).
nlohmann::json settingsJson(const LaneSpec& spec);

const char* polarityName(Polarity p);
const char* baselineName(LaneBaseline b);

}  // namespace tsy::measured
