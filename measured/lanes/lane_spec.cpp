/*
 * Turns untrusted JSON into a LaneSpec whose fields obey their ranges, and turns a spec back into
 * JSON. Small readers fetch one field each and answer a missing or wrongly typed value with an
 * empty text, nothing or a fallback, so normalizeLaneSpec has no error path for bad fields. Order
 * matters there: regions and lane count are settled first, because labels, control and reference
 * are checked against them. toJson extends settingsJson with the log.
 */
#include "measured/lanes/lane_spec.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/text/number_text.h"
#include "engine/text/utf16.h"

namespace tsy::measured {

using nlohmann::json;

namespace {

// A text field cleaned of control characters and cut; anything but a string is empty.
std::string textIn(const json& value, std::size_t maxUnits) {
  if (!value.is_string()) return {};
  // Cleaning comes first so that the limit applies to the cleaned text. It counts UTF-16 units,
  // not UTF-8 bytes, so a common Chinese character uses one.
  return utf16Cut(cleanUserText(value.get_ref<const std::string&>()), maxUnits);
}

std::string textAt(const json& record, const char* key, std::size_t maxUnits) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it == record.end() ? std::string() : textIn(*it, maxUnits);
}

// Numbers sent as text, such as "8", count as missing.
std::optional<double> finiteAt(const json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  const double x = it->get<double>();
  return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

// An integer index within 0 … count − 1, else the fallback.
int indexAt(const json& record, const char* key, int count, int fallback) {
  const auto x = finiteAt(record, key);
  // The range is tested on the double, before the cast, so a huge value cannot overflow the int.
  // With a count of 0 the fallback is the only answer.
  if (!x || *x != std::floor(*x) || *x < 0 || *x >= count) return fallback;
  return static_cast<int>(*x);
}

LaneRegion regionFrom(const json& r, std::size_t position) {
  LaneRegion out;
  out.name = textAt(r, "name", 20);
  if (out.name.empty()) out.name = "条带 " + std::to_string(position + 1);
  if (const auto x = finiteAt(r, "x")) out.x = std::clamp(*x, 0.0, 1.0);
  if (const auto y = finiteAt(r, "y")) out.y = std::clamp(*y, 0.0, 1.0);
  const double w = finiteAt(r, "w") ? std::clamp(*finiteAt(r, "w"), 0.0, 1.0) : 0.92;
  const double h = finiteAt(r, "h") ? std::clamp(*finiteAt(r, "h"), 0.0, 1.0) : 0.12;
  // The width is cut to what remains right of x, then raised to the minimum, and the minimum wins:
  // x = 0.99 and w = 0.5 give min(0.01, 0.5), then 0.02. A region may therefore reach slightly
  // past the edge; boxOf deals with that in pixels.
  out.w = std::max(0.02, std::min(1 - out.x, w));
  out.h = std::max(0.01, std::min(1 - out.y, h));
  return out;
}

json regionJson(const LaneRegion& r) { return {{"name", r.name}, {"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }

}  // namespace

LaneSpec normalizeLaneSpec(const json& input) {
  LaneSpec spec;
  // The reference keeps the chosen object alive to the end of the function, so the iterators below
  // stay valid.
  const json& in = input.is_object() ? input : json::object();
  spec.source = textAt(in, "source", 64);

  const std::string polarity = textAt(in, "polarity", 8);
  if (polarity == "dark") spec.polarity = Polarity::dark;
  if (polarity == "light") spec.polarity = Polarity::light;

  if (const auto it = in.find("rois"); it != in.end() && it->is_array()) {
    for (const json& r : *it) {
      if (spec.rois.size() == kMaxRegions) break;
      spec.rois.push_back(regionFrom(r, spec.rois.size()));
    }
  }

  // Rounded before clamping: 2.5 becomes 3, 0 becomes 1 and 25 becomes 24.
  if (const auto lanes = finiteAt(in, "lanes")) spec.lanes = static_cast<int>(std::clamp(roundHalfUp(*lanes), 1.0, 24.0));
  if (const auto width = finiteAt(in, "laneWidth")) spec.laneWidth = std::clamp(*width, 0.3, 1.0);

  const std::string baseline = textAt(in, "baseline", 8);
  if (baseline == "minimum") spec.baseline = LaneBaseline::minimum;
  if (baseline == "none") spec.baseline = LaneBaseline::none;

  spec.labels.assign(static_cast<std::size_t>(spec.lanes), std::string());
  if (const auto it = in.find("labels"); it != in.end() && it->is_array()) {
    for (std::size_t i = 0; i < spec.labels.size() && i < it->size(); ++i) spec.labels[i] = textIn((*it)[i], 16);
  }

  spec.control = indexAt(in, "control", static_cast<int>(spec.rois.size()), -1);
  spec.reference = indexAt(in, "reference", spec.lanes, 0);

  if (const auto it = in.find("log"); it != in.end() && it->is_array()) {
    std::vector<const json*> records;
    for (const json& e : *it) {
      // Filtering comes before counting, so malformed records do not push valid ones out of the
      // last 200.
      if (e.is_object() && e.contains("text") && e["text"].is_string()) records.push_back(&e);
    }
    const std::size_t skip = records.size() > kMaxLaneLog ? records.size() - kMaxLaneLog : 0;
    for (std::size_t i = skip; i < records.size(); ++i) {
      spec.log.push_back({textAt(*records[i], "at", 40), textAt(*records[i], "text", 300)});
    }
  }
  return spec;
}

// Feeds laneCheckCode, so adding, renaming or reformatting a key changes the code of unchanged
// settings.
json settingsJson(const LaneSpec& spec) {
  json rois = json::array();
  for (const LaneRegion& r : spec.rois) rois.push_back(regionJson(r));
  return {{"source", spec.source},
          {"polarity", polarityName(spec.polarity)},
          {"rois", std::move(rois)},
          {"lanes", spec.lanes},
          {"laneWidth", spec.laneWidth},
          {"baseline", baselineName(spec.baseline)},
          {"labels", spec.labels},
          {"control", spec.control},
          {"reference", spec.reference}};
}

json toJson(const LaneSpec& spec) {
  json out = settingsJson(spec);
  json log = json::array();
  for (const LogEntry& e : spec.log) log.push_back({{"at", e.at}, {"text", e.text}});
  out["log"] = std::move(log);
  return out;
}

const char* polarityName(Polarity p) {
  switch (p) {
    case Polarity::dark: return "dark";
    case Polarity::light: return "light";
    case Polarity::automatic: return "auto";
  }
  // Reached only by a value outside the enum; it answers like the default.
  return "auto";
}

const char* baselineName(LaneBaseline b) {
  switch (b) {
    case LaneBaseline::minimum: return "minimum";
    case LaneBaseline::none: return "none";
    case LaneBaseline::ends: return "ends";
  }
  return "ends";
}

}  // namespace tsy::measured
