// RasterSurface: the DrawingSurface that paints pixels, with the semantics of the HTML
// canvas 2D context on a Cairo image surface; text is set by Pango.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/scene/drawing_surface.h"
#include "render/surface/canvas_font.h"
#include "render/surface/text_shaper.h"

namespace tsy {

// A canvas-like raster surface. Arguments are checked before Cairo sees them, since a
// Cairo context that once fails stays failed: non-finite numbers, negative radii, bad
// dash lists and unknown property values are ignored as a canvas ignores them, and a
// transform that cannot be inverted suspends drawing until the matching restore.
class RasterSurface final : public DrawingSurface {
 public:
  // Cairo's image surfaces hold at most this many pixels per side.
  static constexpr int kMaxSide = 32767;

  // width x height transparent pixels; sizes are rounded and raised to at least 1. Throws
  // Failure "2D drawing is not available" for a side above kMaxSide or when Cairo cannot
  // allocate the pixels.
  RasterSurface(double width, double height);
  ~RasterSurface() override;
  RasterSurface(const RasterSurface&) = delete;
  RasterSurface& operator=(const RasterSurface&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }

  void setFillStyle(const std::string& colour) override;
  std::string fillStyle() const override { return state_.fillText; }
  void setStrokeStyle(const std::string& colour) override;
  std::string strokeStyle() const override { return state_.strokeText; }
  void setLineWidth(double width) override;
  double lineWidth() const override { return state_.lineWidth; }
  void setFont(const std::string& font) override;
  std::string font() const override { return state_.fontText; }
  void setTextAlign(const std::string& align) override;
  std::string textAlign() const override { return state_.align; }
  void setTextBaseline(const std::string& baseline) override;
  std::string textBaseline() const override { return state_.baseline; }
  void setLineJoin(const std::string& join) override;
  std::string lineJoin() const override { return state_.join; }
  void setImageSmoothingEnabled(bool enabled) override { state_.smoothing = enabled; }
  bool imageSmoothingEnabled() const override { return state_.smoothing; }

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
  TextMetrics measureText(const std::string& text) override;

  // Image data sides must be 1..kMaxSide (InternalFault otherwise); negative sizes of
  // getImageData count from the other corner, as on canvas.
  RgbaImage createImageData(int w, int h) override;
  void putImageData(const RgbaImage& image, int x, int y) override;
  RgbaImage getImageData(int x, int y, int w, int h) override;
  // All pixels as getImageData(0, 0, width, height) gives them, converted where they lie
  // instead of copied; the surface is a fresh 1 x 1 transparent one afterwards.
  RgbaImage takeImageData();
  void drawImage(DrawingSurface& source, double x, double y, double w, double h) override;

  std::unique_ptr<DrawingSurface> createScratch(int w, int h) override;
  // The floats go straight into Cairo's pixels, without an RGBA copy.
  std::unique_ptr<DrawingSurface> createImageScratch(std::span<const float> rgb, int w, int h) override;
  // The palette is converted once; each pixel is then one table look-up.
  std::unique_ptr<DrawingSurface> createIndexedScratch(const IndexedPixels& pixels, int w, int h) override;
  // Where each image pixel lands on one whole device pixel, inside the surface and any clip, the
  // looked-up colours are written straight into this surface's pixels: what Cairo would copy
  // there from the scratch surface.
  void drawIndexedImage(const IndexedPixels& pixels, int w, int h, DrawingSurface* source, double x, double y,
                        double bw, double bh) override;

  // The font families Pango uses for the runs of text in the current font.
  std::vector<std::string> resolvedFontFamilies(const std::string& text);

  // The Cairo surface, flushed (for encoders and tests).
  cairo_surface_t* cairoSurface();

 private:
  struct Paint {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
  };
  struct State {
    std::string fillText = "#000000";
    Paint fill;
    std::string strokeText = "#000000";
    Paint stroke;
    double lineWidth = 1;
    std::string fontText = "10px sans-serif";
    std::shared_ptr<const ShapedFont> font;
    std::string align = "start";
    std::string baseline = "alphabetic";
    std::string join = "miter";
    bool smoothing = true;
    std::vector<double> dash;
    bool singular = false;  // the transform cannot be inverted: nothing is drawn
    bool clipped = false;   // a clip has been set since the state was fresh
  };

  void allocate(int w, int h);
  void release();
  bool transformBy(const cairo_matrix_t& t);
  void addPoint(double x, double y, bool move);
  void applyStroke();
  void setSource(const Paint& paint, double alphaFactor = 1);
  double baselineShift(const ShapedFont& font) const;
  std::shared_ptr<const ShapedFont> fontFor(const std::string& text);
  const ShapedFont& currentFont();

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;  // Cairo's ARGB words, width_ * 4 bytes a row
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  TextShaper& shaper_ = TextShaper::forThisThread();
  State state_;
  std::vector<State> saved_;
  double dashAlpha_ = 1;  // coverage of a dash pattern finer than the pixel grid
};

// create surface(width, height) of the figure pipeline.
std::unique_ptr<DrawingSurface> createSurface(double width, double height);

}  // namespace tsy
