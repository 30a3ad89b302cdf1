/*
 * Records canvas-style drawing calls as SVG markup and joins them into one document in finish.
 * Path calls build up a path string, while the fill, stroke, rectangle and text calls append
 * elements that carry the colours and matrix of that moment, so later state changes do not affect
 * them. A clip opens a group, which the matching restore or, failing that, finish closes. Images
 * take two routes: drawImage reads its source at once and encodes it in the background, while
 * putImageData reserves a slot that finish fills from the surface it is given. That surface must
 * therefore hold the final pixels when finish runs.
 */
#include "render/scene/svg_recorder.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <initializer_list>
#include <set>
#include <thread>

#include "engine/base/failure.h"
#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "render/scene/colour.h"
#include "render/scene/svg_text.h"

namespace tsy {
namespace {

// The drawing and transform calls use this to drop a whole call when one number is NaN or
// infinite, so neither can reach the markup or the matrix.
bool allFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Written out instead of calling std::isspace, which depends on the locale and is undefined for
// negative char values such as UTF-8 bytes may have.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Font shorthand pieces as the text element writes them.
struct FontParts {
  // These defaults are also the result for a font string that cannot be read.
  std::string weight = "400";
  double size = 12;
  std::string family = "sans-serif";
};

// Reads "[weight ]{size}px {families}"; any other shape gives the defaults.
FontParts parseFont(std::string_view font) {
  FontParts parts;
  std::size_t i = 0;
  auto skipSpace = [&] {
    std::size_t start = i;
    while (i < font.size() && isSpace(font[i])) ++i;
    return i > start;
  };
  auto digits = [&] {
    std::size_t start = i;
    while (i < font.size() && font[i] >= '0' && font[i] <= '9') ++i;
    return font.substr(start, i - start);
  };
  skipSpace();
  std::string_view first = digits();
  std::string weight = "400";
  std::size_t afterFirst = i;
  // The first number is a weight only if a space follows it. In "12px Arial" the digits run
  // straight into "px", so they belong to the size.
  if (!first.empty() && skipSpace()) {
    weight = std::string(first);
  } else {
    // Steps back to the start of the digits so that they are read again as the size.
    i = afterFirst - first.size();
  }
  std::size_t sizeStart = i;
  if (digits().empty()) return parts;
  if (i < font.size() && font[i] == '.') {
    ++i;
    if (digits().empty()) return parts;
  }
  std::string_view sizeText = font.substr(sizeStart, i - sizeStart);
  // The index never passes the end of the string, so substr cannot throw here; a string that is
  // too short just fails the comparison.
  if (font.substr(i, 2) != "px") return parts;
  i += 2;
  if (!skipSpace()) return parts;
  std::string_view family = font.substr(i);
  while (!family.empty() && isSpace(family.back())) family.remove_suffix(1);
  if (family.empty()) return parts;
  // Only digits and one dot: stod cannot fail on this text.
  parts.size = std::stod(std::string(sizeText));
  parts.weight = weight;
  parts.family = std::string(family);
  return parts;
}

// Colour attribute: rgb()/rgba() become "#rrggbb" plus an opacity below 1; other
// strings pass unchanged.
std::string colourAttributes(std::string_view attribute, std::string_view colour) {
  std::string_view s = colour;
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  std::string out = " ";
  out += attribute;
  out += "=\"";
  // Leading spaces are skipped only for this test and the parser. A colour that does not parse is
  // written from the original string, escaped because it goes inside a quoted attribute.
  auto parsed = s.substr(0, 3) == "rgb" ? parseColour(s) : std::nullopt;
  if (!parsed) {
    out += escapeXml(colour);
    out += '"';
    return out;
  }
  out += hexColour(parsed->r, parsed->g, parsed->b);
  out += '"';
  // For example, a stroke of rgba(0,0,0,0.35) becomes stroke="#000000" with stroke-opacity="0.35".
  // Full opacity is the SVG default and is left out.
  if (parsed->a < 1) {
    out += " ";
    out += attribute;
    out += "-opacity=\"" + numberText(parsed->a) + "\"";
  }
  return out;
}

// Matrix entries: the linear part keeps 6 decimals so rotations stay exact at figure size;
// the offsets are coordinates.
std::string matrixEntry(double v) { return numberText(roundHalfUp(v * 1e6) / 1e6); }

}  // namespace

SvgRecorder::SvgRecorder(PngEncoder encodePng) : encodePng_(std::move(encodePng)) {
  // Tests the member, because the parameter has been moved from. Failing here reports a missing
  // encoder at once instead of later from a background task.
  if (!encodePng_) throw InternalFault("SvgRecorder needs a PNG encoder");
}

void SvgRecorder::set(std::string_view name, std::string_view value) {
  std::string v(value);
  if (name == "fillStyle") state_.fill = v;
  else if (name == "strokeStyle") state_.stroke = v;
  else if (name == "font") state_.font = v;
  else if (name == "textAlign") state_.textAlign = v;
  else if (name == "textBaseline") state_.textBaseline = v;
  else if (name == "lineJoin") state_.lineJoin = v;
  else if (name == "imageSmoothingEnabled") state_.smoothing = false;
}

void SvgRecorder::set(std::string_view name, double value) {
  // The canvas keeps the old width for a value that is not finite and positive.
  if (name == "lineWidth" && std::isfinite(value) && value > 0) state_.lineWidth = value;
}

void SvgRecorder::set(std::string_view name, bool value) {
  if (name == "imageSmoothingEnabled") state_.smoothing = value;
}

// The group count starts again at zero, so the matching restore closes only the groups opened
// after this save. The outer count is kept in the saved copy.
void SvgRecorder::save() {
  saved_.push_back(state_);
  state_.openGroups = 0;
}

void SvgRecorder::restore() {
  // An unmatched restore changes nothing, as on the canvas; closing groups here would
  // close them twice.
  if (saved_.empty()) return;
  // The closing tags must be written before the state is replaced, since the count belongs to the
  // state being left.
  for (int i = 0; i < state_.openGroups; ++i) elements_.push_back("</g>");
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

// Multiplies the current matrix by the new one on the right, so the latest transform applies to a
// point first. After translate(5, 6) and scale(1.2, 1.2) the matrix is 1.2 0 0 1.2 5 6, which
// takes the point (1, 1) to (6.2, 7.2).
void SvgRecorder::transform(const std::array<double, 6>& t) {
  const auto& m = state_.matrix;
  state_.matrix = {m[0] * t[0] + m[2] * t[1],        m[1] * t[0] + m[3] * t[1],
                   m[0] * t[2] + m[2] * t[3],        m[1] * t[2] + m[3] * t[3],
                   m[0] * t[4] + m[2] * t[5] + m[4], m[1] * t[4] + m[3] * t[5] + m[5]};
}

void SvgRecorder::translate(double x, double y) {
  if (allFinite({x, y})) transform({1, 0, 0, 1, x, y});
}

void SvgRecorder::scale(double sx, double sy) {
  if (allFinite({sx, sy})) transform({sx, 0, 0, sy, 0, 0});
}

void SvgRecorder::rotate(double radians) {
  if (!std::isfinite(radians)) return;
  double c = std::cos(radians);
  double s = std::sin(radians);
  transform({c, s, -s, c, 0, 0});
}

void SvgRecorder::setLineDash(const std::vector<double>& segments) {
  // The canvas ignores a list with a negative or non-finite value.
  for (double v : segments) {
    // Returning before the assignment keeps the earlier pattern in force. An empty list passes
    // this loop and switches to solid lines.
    if (!std::isfinite(v) || v < 0) return;
  }
  state_.dash = segments;
}

// The path is held outside the saved state, so save and restore leave it alone, as on the canvas.
void SvgRecorder::beginPath() { path_.clear(); }

void SvgRecorder::moveTo(double x, double y) {
  if (allFinite({x, y})) path_ += "M" + svgNumber(x) + " " + svgNumber(y);
}

void SvgRecorder::lineTo(double x, double y) {
  // With no subpath yet the canvas starts one at the point.
  if (allFinite({x, y})) path_ += (path_.empty() ? "M" : "L") + svgNumber(x) + " " + svgNumber(y);
}

void SvgRecorder::closePath() {
  if (!path_.empty()) path_ += "Z";
}

// Uses relative steps after the first corner: rect(5, 6, 12, 1) gives M5 6h12v1h-12Z.
void SvgRecorder::rect(double x, double y, double w, double h) {
  if (!allFinite({x, y, w, h})) return;
  path_ += "M" + svgNumber(x) + " " + svgNumber(y) + "h" + svgNumber(w) + "v" + svgNumber(h) + "h" +
           svgNumber(-w) + "Z";
}

void SvgRecorder::arc(double cx, double cy, double r, double startAngle, double endAngle) {
  if (!allFinite({cx, cy, r, startAngle, endAngle}) || r < 0) return;
  std::string radius = svgNumber(r) + " " + svgNumber(r);
  std::string right = svgNumber(cx + r) + " " + svgNumber(cy);
  // An SVG arc whose start and end coincide draws nothing, so the circle is made of two halves,
  // from the right edge to the left and back. Centre (5, 6) and radius 2 give M7 6A2 2 0 1 0 3 6A2
  // 2 0 1 0 7 6Z.
  path_ += "M" + right + "A" + radius + " 0 1 0 " + svgNumber(cx - r) + " " + svgNumber(cy) + "A" + radius +
           " 0 1 0 " + right + "Z";
}

// Elements carry the full matrix themselves and groups carry none, so nesting never applies a
// transform twice. The identity gives an empty string, which keeps plain elements short.
std::string SvgRecorder::transformAttribute() const {
  const auto& m = state_.matrix;
  if (m == std::array<double, 6>{1, 0, 0, 1, 0, 0}) return {};
  return " transform=\"matrix(" + matrixEntry(m[0]) + " " + matrixEntry(m[1]) + " " + matrixEntry(m[2]) + " " +
         matrixEntry(m[3]) + " " + svgNumber(m[4]) + " " + svgNumber(m[5]) + ")\"";
}

std::string SvgRecorder::fillAttributes() const { return colourAttributes("fill", state_.fill); }

std::string SvgRecorder::strokeAttributes() const {
  std::string out = colourAttributes("stroke", state_.stroke);
  out += " stroke-width=\"" + svgNumber(state_.lineWidth) + "\"";
  if (!state_.dash.empty()) {
    out += " stroke-dasharray=\"";
    for (std::size_t i = 0; i < state_.dash.size(); ++i) {
      if (i > 0) out += ' ';
      out += svgNumber(state_.dash[i]);
    }
    out += '"';
  }
  // Miter is the SVG default, so only other joins are written.
  if (state_.lineJoin != "miter") out += " stroke-linejoin=\"" + escapeXml(state_.lineJoin) + "\"";
  return out;
}

// Leaves the path in place, so a stroke that follows outlines the same shape as a second element
// on top.
void SvgRecorder::fill() {
  if (path_.empty()) return;
  elements_.push_back("<path d=\"" + path_ + "\"" + fillAttributes() + transformAttribute() + "/>");
}

void SvgRecorder::stroke() {
  if (path_.empty()) return;
  // SVG fills a path with black unless told otherwise, hence the explicit fill of none.
  elements_.push_back("<path d=\"" + path_ + "\" fill=\"none\"" + strokeAttributes() + transformAttribute() + "/>");
}

// Nested clips become nested groups, so their areas intersect as on the canvas. The counter only
// goes up, which keeps the ids unique within the document.
void SvgRecorder::clip() {
  std::string id = "c" + std::to_string(++clipCount_);
  // The matrix goes on the path inside the clip definition, because the group that refers to it
  // has no transform of its own.
  defs_ += "<clipPath id=\"" + id + "\"><path d=\"" + path_ + "\"" + transformAttribute() + "/></clipPath>";
  elements_.push_back("<g clip-path=\"url(#" + id + ")\">");
  ++state_.openGroups;
}

namespace {

// The rectangle as the canvas draws it: negative sizes extend left and up.
std::string rectBox(double x, double y, double w, double h) {
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  return "<rect x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" width=\"" + svgNumber(w) + "\" height=\"" +
         svgNumber(h) + "\"";
}

}  // namespace

void SvgRecorder::fillRect(double x, double y, double w, double h) {
  if (!allFinite({x, y, w, h})) return;
  elements_.push_back(rectBox(x, y, w, h) + fillAttributes() + transformAttribute() + "/>");
}

void SvgRecorder::strokeRect(double x, double y, double w, double h) {
  if (!allFinite({x, y, w, h})) return;
  elements_.push_back(rectBox(x, y, w, h) + " fill=\"none\"" + strokeAttributes() + transformAttribute() + "/>");
}

void SvgRecorder::fillText(std::string_view text, double x, double y, std::optional<double> maxWidth) {
  if (!allFinite({x, y})) return;
  if (maxWidth && !(*maxWidth > 0)) return;  // the canvas draws nothing then
  FontParts font = parseFont(state_.font);
  double shift = 0;
  const std::string& baseline = state_.textBaseline;
  // Baselines are imitated by moving y by a share of the font size, so the result does not depend
  // on how a viewer treats baseline attributes. Middle text of size 10 at y = 20 is written at
  // 23.5; the alphabetic baseline needs no shift.
  if (baseline == "middle") shift = 0.35;
  else if (baseline == "top" || baseline == "hanging") shift = 0.8;
  else if (baseline == "bottom") shift = -0.2;
  const std::string& align = state_.textAlign;
  std::string anchor = align == "center" ? "middle" : (align == "right" || align == "end") ? "end" : "start";
  std::string element = "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y + font.size * shift) +
                        "\" font-family=\"" + escapeXml(font.family) + "\" font-size=\"" + svgNumber(font.size) +
                        "\"";
  // The weight needs no escaping, as parseFont yields only digits for it.
  if (font.weight != "400") element += " font-weight=\"" + font.weight + "\"";
  if (anchor != "start") element += " text-anchor=\"" + anchor + "\"";
  element += fillAttributes() + transformAttribute() + ">" + escapeXml(text) + "</text>";
  elements_.push_back(std::move(element));
}

void SvgRecorder::putImageData(const RgbaImage& image, int x, int y) {
  // Notes which element slot the image will take, so it keeps its place in the painting order
  // though its pixels are read only in finish. No matrix is stored, because the canvas ignores the
  // transform for putImageData.
  placeholders_.push_back({elements_.size(), x, y, image.width, image.height});
  elements_.emplace_back();
}

namespace {

std::string imageHref(const PngEncoder& encodePng, const RgbaImage& image) {
  std::string href = "href=\"data:image/png;base64,";
  href += base64(encodePng(image));
  href += '"';
  return href;
}

// Image encodings that may run at once: one per core.
std::size_t encodingsInFlight() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

void SvgRecorder::drawImage(DrawingSurface& source, double x, double y, double w, double h) {
  drawImage(source, x, y, w, h, state_.smoothing);
}

void SvgRecorder::drawImage(DrawingSurface& source, double x, double y, double w, double h, bool smooth) {
  if (!allFinite({x, y, w, h})) return;
  // Copies the pixels now, so the caller may change or discard the source while the encoding runs.
  RgbaImage pixels = source.getImageData(0, 0, source.width(), source.height());
  if (pixels.width <= 0 || pixels.height <= 0) return;
  std::string element = "<image x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" width=\"" + svgNumber(w) +
                        "\" height=\"" + svgNumber(h) + "\" preserveAspectRatio=\"none\"";
  if (!smooth) element += " image-rendering=\"pixelated\"";
  element += ' ';
  // At most one encoding per core runs ahead of the drawing.
  const std::size_t inFlight = encodingsInFlight();
  // Waits for the encoding that lies a full window back. With a window of 4, the fifth image waits
  // for the first and the sixth for the second. This also limits how many raw pixel copies are
  // held at once.
  if (drawn_.size() >= inFlight) drawn_[drawn_.size() - inFlight].href.wait();
  // The task owns copies of the encoder and the pixels and does not refer to the recorder. Several
  // tasks may call the encoder at once, so it must allow that. The result is shared because finish
  // reads it more than once, and the tail keeps the matrix as it is now.
  drawn_.push_back({elements_.size(),
                    std::async(std::launch::async,
                               [encode = encodePng_, image = std::move(pixels)] { return imageHref(encode, image); })
                        .share(),
                    transformAttribute() + "/>"});
  elements_.push_back(std::move(element));
}

// Lowercases ASCII letters and turns characters outside a-z, 0-9 and the hyphen into dashes, so
// "Panel A" becomes data-panel-a. The result is a valid attribute name for any key.
std::string svgDataAttributeName(std::string_view key) {
  std::string name = "data-";
  std::size_t pos = 0;
  while (pos < key.size()) {
    char32_t c = decodeUtf8(key, pos);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') name += char(c);
    else if (c >= 'A' && c <= 'Z') name += char(c - 'A' + 'a');
    else name += c > 0xFFFF ? "--" : "-";  // one dash per UTF-16 unit
  }
  return name;
}

std::string SvgRecorder::finish(DrawingSurface& surface, double width, double height, const SvgMeta& meta) const {
  // Placeholders become images of the finished pixels; everything else is written as
  // recorded, without copying the (possibly image-sized) elements first.
  // The surface is read here, one placeholder after another; their PNGs (large images, most of
  // an image-heavy export's time) are encoded side by side.
  std::vector<std::string> filled(placeholders_.size());
  std::vector<std::future<void>> encodings;
  const std::size_t inFlight = encodingsInFlight();
  for (std::size_t i = 0; i < placeholders_.size(); ++i) {
    const Placeholder& p = placeholders_[i];
    // The slot stays an empty string and is skipped when the document is written.
    if (p.width <= 0 || p.height <= 0) continue;
    // Counts started encodings rather than placeholders, since skipped ones have no future.
    if (encodings.size() >= inFlight) encodings[encodings.size() - inFlight].wait();
    filled[i] = "<image x=\"" + std::to_string(p.x) + "\" y=\"" + std::to_string(p.y) + "\" width=\"" +
                std::to_string(p.width) + "\" height=\"" + std::to_string(p.height) + "\" image-rendering=\"pixelated\" ";
    encodings.push_back(std::async(std::launch::async,
                                   [this, pixels = surface.getImageData(p.x, p.y, p.width, p.height), &element = filled[i]] {
                                     element += imageHref(encodePng_, pixels);
                                     element += "/>";
                                   }));
  }
  // get passes on an exception from the encoder, so a failed image ends the export instead of
  // leaving a broken element.
  for (std::future<void>& encoding : encodings) encoding.get();
  // Groups still open (a clip outside any save, or saves never restored) close at the end
  // so the document stays well-formed.
  int open = state_.openGroups;
  // Groups are counted per save level, so the total is the current level plus the saved ones. The
  // tags go only into the output, which leaves the recording unchanged.
  for (const State& s : saved_) open += s.openGroups;
  // Two keys may sanitise to one attribute name; the first keeps it, as XML forbids repeats.
  std::string data;
  std::set<std::string> names;
  for (const auto& [key, value] : meta.fields) {
    std::string name = svgDataAttributeName(key);
    if (!names.insert(name).second) continue;
    data += " " + name + "=\"" + escapeXml(value) + "\"";
  }

  std::string w = svgNumber(width);
  std::string h = svgNumber(height);
  // An estimate to avoid repeated growth when images are large; 512 allows for the fixed markup.
  // Escaping can make the text longer, and the string then simply grows.
  std::size_t size = 512 + defs_.size() + data.size() + meta.title.size() + meta.description.size();
  for (const std::string& e : elements_) size += e.size() + 1;
  for (const std::string& e : filled) size += e.size() + 1;
  for (const DrawnImage& d : drawn_) size += d.href.get().size() + d.tail.size();
  std::string out;
  out.reserve(size + 5 * static_cast<std::size_t>(open));
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Preserving space keeps runs of spaces in text elements, which would otherwise collapse to one.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  out += "<title>" + escapeXml(meta.title) + "</title>\n";
  out += "<desc>" + escapeXml(meta.description) + "</desc>\n";
  out += "<metadata><tsy xmlns=\"" + std::string(kSvgProvenanceNamespace) + "\"" + data + "/></metadata>\n";
  if (!defs_.empty()) out += "<defs>" + defs_ + "</defs>\n";
  std::size_t next = 0, nextDrawn = 0;  // placeholders and drawn images lie in element order
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const std::string* e = &elements_[i];
    // Both lists were filled in the order their elements were appended, so one forward index for
    // each is enough and no search is needed.
    if (next < placeholders_.size() && placeholders_[next].element == i) e = &filled[next++];
    if (e->empty()) continue;
    out += *e;
    // A drawn image is written in three pieces: the opening attributes, the encoded data, then the
    // transform and the end of the tag.
    if (nextDrawn < drawn_.size() && drawn_[nextDrawn].element == i) {
      out += drawn_[nextDrawn].href.get();
      out += drawn_[nextDrawn++].tail;
    }
    out += '\n';
  }
  for (int i = 0; i < open; ++i) out += "</g>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace tsy
