/*
 * Feeds one stream of drawing calls to two receivers, a raster surface and a recorder, so that a
 * figure is painted and recorded in a single pass. Path, transform and state calls are forwarded
 * with unchanged arguments, so both sides go through the same paths, transforms and save levels; a
 * call that reached one side alone would put the two pictures out of step from there on. Property
 * setters run the other way round, surface before recorder, because they read the surface back.
 */
#include "render/scene/mirrored_surface.h"

namespace tsy {

void MirroredSurface::setFillStyle(const std::string& colour) {
  surface_.setFillStyle(colour);
  // The getter has to run after the write to see its effect. It returns a temporary string that
  // lives until set returns, so the view is valid during the call only and set must copy whatever
  // it keeps.
  recorder_.set("fillStyle", std::string_view(surface_.fillStyle()));
}
void MirroredSurface::setStrokeStyle(const std::string& colour) {
  surface_.setStrokeStyle(colour);
  recorder_.set("strokeStyle", std::string_view(surface_.strokeStyle()));
}
void MirroredSurface::setLineWidth(double width) {
  surface_.setLineWidth(width);
  recorder_.set("lineWidth", surface_.lineWidth());
}
void MirroredSurface::setFont(const std::string& font) {
  surface_.setFont(font);
  recorder_.set("font", std::string_view(surface_.font()));
}
void MirroredSurface::setTextAlign(const std::string& align) {
  surface_.setTextAlign(align);
  recorder_.set("textAlign", std::string_view(surface_.textAlign()));
}
void MirroredSurface::setTextBaseline(const std::string& baseline) {
  surface_.setTextBaseline(baseline);
  recorder_.set("textBaseline", std::string_view(surface_.textBaseline()));
}
void MirroredSurface::setLineJoin(const std::string& join) {
  surface_.setLineJoin(join);
  recorder_.set("lineJoin", std::string_view(surface_.lineJoin()));
}
void MirroredSurface::setImageSmoothingEnabled(bool enabled) {
  surface_.setImageSmoothingEnabled(enabled);
  recorder_.set("imageSmoothingEnabled", surface_.imageSmoothingEnabled());
}

void MirroredSurface::save() {
  recorder_.save();
  surface_.save();
}
void MirroredSurface::restore() {
  recorder_.restore();
  surface_.restore();
}
void MirroredSurface::translate(double x, double y) {
  recorder_.translate(x, y);
  surface_.translate(x, y);
}
void MirroredSurface::scale(double sx, double sy) {
  recorder_.scale(sx, sy);
  surface_.scale(sx, sy);
}
void MirroredSurface::rotate(double radians) {
  recorder_.rotate(radians);
  surface_.rotate(radians);
}
// Unlike the properties above, the dash list is not read back: the recorder gets the segments as
// the caller gave them.
void MirroredSurface::setLineDash(const std::vector<double>& segments) {
  recorder_.setLineDash(segments);
  surface_.setLineDash(segments);
}

void MirroredSurface::beginPath() {
  recorder_.beginPath();
  surface_.beginPath();
}
void MirroredSurface::moveTo(double x, double y) {
  recorder_.moveTo(x, y);
  surface_.moveTo(x, y);
}
void MirroredSurface::lineTo(double x, double y) {
  recorder_.lineTo(x, y);
  surface_.lineTo(x, y);
}
void MirroredSurface::closePath() {
  recorder_.closePath();
  surface_.closePath();
}
void MirroredSurface::rect(double x, double y, double w, double h) {
  recorder_.rect(x, y, w, h);
  surface_.rect(x, y, w, h);
}
void MirroredSurface::arc(double cx, double cy, double r, double startAngle, double endAngle) {
  recorder_.arc(cx, cy, r, startAngle, endAngle);
  surface_.arc(cx, cy, r, startAngle, endAngle);
}
void MirroredSurface::fill() {
  recorder_.fill();
  surface_.fill();
}
void MirroredSurface::stroke() {
  recorder_.stroke();
  surface_.stroke();
}
void MirroredSurface::clip() {
  recorder_.clip();
  surface_.clip();
}

void MirroredSurface::fillRect(double x, double y, double w, double h) {
  recorder_.fillRect(x, y, w, h);
  surface_.fillRect(x, y, w, h);
}
void MirroredSurface::strokeRect(double x, double y, double w, double h) {
  recorder_.strokeRect(x, y, w, h);
  surface_.strokeRect(x, y, w, h);
}
void MirroredSurface::fillText(const std::string& text, double x, double y, std::optional<double> maxWidth) {
  recorder_.fillText(text, x, y, maxWidth);
  surface_.fillText(text, x, y, maxWidth);
}

void MirroredSurface::putImageData(const RgbaImage& image, int x, int y) {
  recorder_.putImageData(image, x, y);
  surface_.putImageData(image, x, y);
}
void MirroredSurface::drawImage(DrawingSurface& source, double x, double y, double w, double h) {
  recorder_.drawImage(source, x, y, w, h);
  surface_.drawImage(source, x, y, w, h);
}
// Both sides fill the same box although the images may differ in pixel size: the recorder can get
// a 10 by 10 source while the surface draws a 40 by 40 enlargement of it.
void MirroredSurface::drawResampledImage(DrawingSurface& drawn, DrawingSurface& source, double x, double y, double w,
                                         double h) {
  recorder_.drawImage(source, x, y, w, h, true);
  surface_.drawResampledImage(drawn, source, x, y, w, h);
}

void MirroredSurface::drawIndexedImage(const IndexedPixels& pixels, int w, int h, DrawingSurface* source, double x,
                                       double y, double bw, double bh) {
  // The qualified call bypasses virtual dispatch; a plain one would come back here with the same
  // null source and never end. The return keeps the null pointer from being dereferenced below.
  if (source == nullptr) {
    DrawingSurface::drawIndexedImage(pixels, w, h, nullptr, x, y, bw, bh);
    return;
  }
  // w and h count the pixels of the index plane, bw and bh measure the box. The recorder needs
  // just the box, as the source knows its own size.
  recorder_.drawImage(*source, x, y, bw, bh, true);
  surface_.drawIndexedImage(pixels, w, h, source, x, y, bw, bh);
}

}  // namespace tsy
