// A DrawingSurface that draws on a raster surface and records the same calls for SVG.
#pragma once

#include "render/scene/drawing_surface.h"
#include "render/scene/svg_recorder.h"

namespace tsy {

// Behaves exactly like the wrapped surface; every operation reaches the recorder first and
// then the surface, whose result is returned. Reads (measureText, getImageData,
// createImageData, createScratch, property getters) reach the surface only. A property
// write goes to the surface, and the value the surface then holds goes to the recorder, so
// a value the surface refuses is not recorded either.
class MirroredSurface final : public DrawingSurface {
 public:
  MirroredSurface(DrawingSurface& surface, SvgRecorder& recorder) : surface_(surface), recorder_(recorder) {}

  int width() const override { return surface_.width(); }
  int height() const override { return surface_.height(); }

  void setFillStyle(const std::string& colour) override;
  std::string fillStyle() const override { return surface_.fillStyle(); }
  void setStrokeStyle(const std::string& colour) override;
  std::string strokeStyle() const override { return surface_.strokeStyle(); }
  void setLineWidth(double width) override;
  double lineWidth() const override { return surface_.lineWidth(); }
  void setFont(const std::string& font) override;
  std::string font() const override { return surface_.font(); }
  void setTextAlign(const std::string& align) override;
  std::string textAlign() const override { return surface_.textAlign(); }
  void setTextBaseline(const std::string& baseline) override;
  std::string textBaseline() const override { return surface_.textBaseline(); }
  void setLineJoin(const std::string& join) override;
  std::string lineJoin() const override { return surface_.lineJoin(); }
  void setImageSmoothingEnabled(bool enabled) override;
  bool imageSmoothingEnabled() const override { return surface_.imageSmoothingEnabled(); }

  void save() override;
  void restore() override;
  void translate(double x, double y) override;
  void scale(double sx, double sy) override;
  void rotate(double radians) override;
  void setLineDash(const std::vector<double>& segments) override;

  void beginPath() override;
  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void closePath() override;
  void rect(double x, double y, double w, double h) override;
  void arc(double cx, double cy, double r, double startAngle, double endAngle) override;
  void fill() override;
  void stroke() override;
  void clip() override;

  void fillRect(double x, double y, double w, double h) override;
  void strokeRect(double x, double y, double w, double h) override;
  void fillText(const std::string& text, double x, double y,
                std::optional<double> maxWidth = std::nullopt) override;
  TextMetrics measureText(const std::string& text) override { return surface_.measureText(text); }

  RgbaImage createImageData(int w, int h) override { return surface_.createImageData(w, h); }
  void putImageData(const RgbaImage& image, int x, int y) override;
  RgbaImage getImageData(int x, int y, int w, int h) override { return surface_.getImageData(x, y, w, h); }
  void drawImage(DrawingSurface& source, double x, double y, double w, double h) override;
  // The recorder gets the source, smoothly enlarged; the surface draws `drawn`.
  void drawResampledImage(DrawingSurface& drawn, DrawingSurface& source, double x, double y, double w,
                          double h) override;

  std::unique_ptr<DrawingSurface> createScratch(int w, int h) override { return surface_.createScratch(w, h); }
  std::unique_ptr<DrawingSurface> createImageScratch(std::span<const float> rgb, int w, int h) override {
    return surface_.createImageScratch(rgb, w, h);
  }
  std::unique_ptr<DrawingSurface> createIndexedScratch(const IndexedPixels& pixels, int w, int h) override {
    return surface_.createIndexedScratch(pixels, w, h);
  }
  // With a source, the recorder keeps the source and the surface draws the pixels its own way;
  // without one, both get the scratch image.
  void drawIndexedImage(const IndexedPixels& pixels, int w, int h, DrawingSurface* source, double x, double y,
                        double bw, double bh) override;

 private:
  DrawingSurface& surface_;
  SvgRecorder& recorder_;
};

}  // namespace tsy
