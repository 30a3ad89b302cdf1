// The lane requests of the measured engine: holding imported images, rendering a lane
// quantification for the page and drawing it as a board tile.
#include <algorithm>
#include <cmath>

#include "engine/provenance/marks.h"
#include "measured/lane_figure.h"
#include "measured/measured_engine.h"
#include "render/frame/figure_frame.h"

namespace tsy {

using nlohmann::json;
using namespace measured;

namespace {

// Anything but a number means 1. The finite test must come before the clamp, as NaN would pass
// through it unchanged. A request of 9 becomes 4, and 0 becomes 0.1.
double previewScale(const json& input) {
  double scale = input.is_number() ? input.get<double>() : 1.0;
  if (!std::isfinite(scale)) scale = 1;
  return std::clamp(scale, 0.1, 4.0);
}

}  // namespace

json MeasuredEngine::loadImage(std::string_view name, std::vector<std::uint8_t> bytes, std::span<const std::string> known) {
  HeldImage image = loadHeldImage(name, std::move(bytes), known);
  // Copied out first because the image is moved into the map on the next line. Importing the same
  // bytes again replaces the held entry, including its name.
  const std::string key = image.sha256;
  const HeldImage& held = images_.insert_or_assign(key, std::move(image)).first->second;
  json out = measured::describe(held);
  out["suggestion"] = measured::toJson(suggestedSpec(held));
  return out;
}

// Looks the image up by the digest in the spec's "source" and answers null for a malformed spec as
// well as an unknown image. The pointer refers to the engine's own copy.
const HeldImage* MeasuredEngine::imageOf(const json& spec) const {
  if (!spec.is_object()) return nullptr;
  const auto it = spec.find("source");
  if (it == spec.end() || !it->is_string()) return nullptr;
  const auto found = images_.find(it->get<std::string>());
  return found == images_.end() ? nullptr : &found->second;
}

const std::vector<std::uint8_t>* MeasuredEngine::imageBytes(const std::string& sha256) const {
  const auto found = images_.find(sha256);
  return found == images_.end() ? nullptr : &found->second.bytes;
}

EngineOutput MeasuredEngine::renderLanes(const json& spec, const json& scaleInput) const {
  // A null or refused image has to end in a Failure here, since w.image is dereferenced below
  // without another check.
  const LaneWorkup w = laneWorkUp(imageOf(spec), spec, lang_);
  const double scale = previewScale(scaleInput);
  ComposedFigure figure = frame(laneFrameInput(w, scale, lang_));

  json resolved = measured::toJson(w.spec);
  json image = measured::describe(*w.image);
  // Replaces the suggestion with the spec just used, so the page gets the same settings in both
  // places.
  image["suggestion"] = resolved;
  // Where the image is drawn, in figure pixels: the page maps region drags through it.
  json imageBox = nullptr;
  for (const PanelRect& rect : figure.panelRects) {
    if (rect.id != "image") continue;
    const PlotBox box = laneImageBox(*w.image);
    // The image panel is laid out 2 units wider than its box, so this ratio turns panel units into
    // figure pixels. A 320-wide box has a 322-wide panel; drawn 644 pixels wide, it gives k = 2.
    const double k = rect.width / (box.width + 2);
    imageBox = {{"x", rect.x + box.x * k}, {"y", rect.y + box.y * k}, {"width", box.width * k}, {"height", box.height * k}};
  }
  json tables = json::array();
  tables.push_back(tsy::toJson(w.bands));

  EngineOutput out;
  out.result = {{"width", figure.width},
                {"height", figure.height},
                {"rgba", {{"$buffer", 0}}},
                {"scale", scale},
                {"spec", std::move(resolved)},
                {"image", std::move(image)},
                {"dark", w.result.dark},
                {"tables", std::move(tables)},
                {"notes", w.result.notes},
                {"checkCode", w.checkCode},
                {"imageBox", std::move(imageBox)}};
  // Has to be the first buffer, because the result's "rgba" entry refers to it by index 0.
  out.buffers.push_back(std::move(figure.rgba));
  return out;
}

// Takes the scale as given, without the preview's clamp, and uses the caller's language rather
// than the engine's own.
MeasuredTile MeasuredEngine::laneTile(const json& spec, double scale, Language lang) const {
  const LaneWorkup w = laneWorkUp(imageOf(spec), spec, lang);
  MeasuredTile tile;
  tile.input = laneFrameInput(w, scale, lang);
  const std::string hash = w.image->sha256.substr(0, 16);
  tile.line = lang == Language::En
                  ? "Measured · source image " + w.image->name + " · SHA-256 " + hash + " · check code " + w.checkCode
                  : "实测 · 原图 " + w.image->name + " · SHA-256 " + hash + " · 校验码 " + w.checkCode;
  tile.checkCode = w.checkCode;
  tile.sourceName = w.image->name;
  tile.sourceSha256 = w.image->sha256;
  tile.notes = w.result.notes;
  return tile;
}

}  // namespace tsy
