// The drawing operations that figures are painted with: the 2D canvas context of the HTML
// standard, as an interface. The raster back end and the SVG mirror both implement it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/scene/indexed_pixels.h"

namespace tsy {

// Width and the ascent/descent of the ink bounding box of a text in the current font
// (canvas TextMetrics: width, actualBoundingBoxAscent, actualBoundingBoxDescent).
struct TextMetrics {
  double width = 0;
  double ascent = 0;
  double descent = 0;
};

// Non-premultiplied RGBA bytes, row-major from the top-left pixel (canvas ImageData).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// A 2D drawing context with canvas semantics. Property values are the canvas texts:
// colours "#rrggbb" / "rgb(r,g,b)" / "rgba(r,g,b,a)"; font "{weight} {size}px {families}";
// textAlign left|right|center|start|end; textBaseline alphabetic|middle|hanging|top|bottom;
// lineJoin miter|round|bevel. As on canvas, a value the surface cannot use (an unknown
// colour, a line width that is not finite and positive) leaves the property unchanged.
// Angles are radians; positive turns clockwise on screen (y points down).
class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  // Pixel size of the surface (canvas.width, canvas.height).
  virtual int width() const = 0;
  virtual int height() const = 0;

  // Settable properties. Defaults: fill and stroke "#000000", line width 1,
  // font "10px sans-serif", align "start", baseline "alphabetic", join "miter", smoothing on.
  virtual void setFillStyle(const std::string& colour) = 0;
  virtual std::string fillStyle() const = 0;
  virtual void setStrokeStyle(const std::string& colour) = 0;
  virtual std::string strokeStyle() const = 0;
  virtual void setLineWidth(double width) = 0;
  virtual double lineWidth() const = 0;
  virtual void setFont(const std::string& font) = 0;
  virtual std::string font() const = 0;
  virtual void setTextAlign(const std::string& align) = 0;
  virtual std::string textAlign() const = 0;
  virtual void setTextBaseline(const std::string& baseline) = 0;
  virtual std::string textBaseline() const = 0;
  virtual void setLineJoin(const std::string& join) = 0;
  virtual std::string lineJoin() const = 0;
  virtual void setImageSmoothingEnabled(bool enabled) = 0;
  virtual bool imageSmoothingEnabled() const = 0;

  // State: save/restore cover the properties above, the transform, the dash list and the clip.
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void translate(double x, double y) = 0;
  virtual void scale(double sx, double sy) = 0;
  virtual void rotate(double radians) = 0;
  // Dash and gap lengths in user units; an empty list draws solid lines.
  virtual void setLineDash(const std::vector<double>& segments) = 0;

  // Path building; points are transformed when they are added, as on canvas.
  virtual void beginPath() = 0;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void closePath() = 0;
  virtual void rect(double x, double y, double w, double h) = 0;
  // Clockwise arc from start to end; the painter always asks for a full turn.
  virtual void arc(double cx, double cy, double r, double startAngle, double endAngle) = 0;
  virtual void fill() = 0;    // non-zero winding, fillStyle
  virtual void stroke() = 0;  // strokeStyle, lineWidth, lineJoin, dash list, butt caps
  virtual void clip() = 0;    // intersects the clip with the current path until restore

  // Immediate drawing; the current path is left alone.
  virtual void fillRect(double x, double y, double w, double h) = 0;
  virtual void strokeRect(double x, double y, double w, double h) = 0;
  // With maxWidth the text is squeezed horizontally to fit when it is wider.
  virtual void fillText(const std::string& text, double x, double y,
                        std::optional<double> maxWidth = std::nullopt) = 0;
  virtual TextMetrics measureText(const std::string& text) = 0;

  // Pixels. createImageData gives a transparent image; putImageData writes bytes unchanged,
  // ignoring transform, clip and compositing; getImageData returns the pixels of the
  // rectangle (transparent outside the surface).
  virtual RgbaImage createImageData(int w, int h) = 0;
  virtual void putImageData(const RgbaImage& image, int x, int y) = 0;
  virtual RgbaImage getImageData(int x, int y, int w, int h) = 0;
  // Draws the whole source surface scaled into the box, through transform and clip;
  // nearest-neighbour when smoothing is off. Any DrawingSurface is a valid source (a back
  // end may take a fast path for its own kind and read others through getImageData).
  virtual void drawImage(DrawingSurface& source, double x, double y, double w, double h) = 0;
  // drawImage of `drawn`, which is `source` enlarged by the caller's own smooth resampling. A
  // surface that records vectors keeps the smaller source and lets its element enlarge it;
  // pixels are those of drawImage(drawn, ...).
  virtual void drawResampledImage(DrawingSurface& drawn, DrawingSurface& source, double x, double y, double w,
                                  double h) {
    static_cast<void>(source);
    drawImage(drawn, x, y, w, h);
  }

  // A fresh transparent surface of the same back end, w x h pixels, not mirrored or recorded
  // (a canvas element created for scratch work).
  virtual std::unique_ptr<DrawingSurface> createScratch(int w, int h) = 0;

  // A scratch surface holding a float RGB image (3 values per pixel, exactly w x h pixels):
  // createScratch followed by putImageData of the image's bytes at 0, 0. A back end may
  // fill its own pixels from the floats in one pass instead.
  virtual std::unique_ptr<DrawingSurface> createImageScratch(std::span<const float> rgb, int w, int h);
  // The same for indexed pixels (exactly w x h indices and a palette that is not empty).
  virtual std::unique_ptr<DrawingSurface> createIndexedScratch(const IndexedPixels& pixels, int w, int h);
  // drawImage of createIndexedScratch(pixels, w, h) into the box (x, y, bw, bh); with a source,
  // drawResampledImage of that scratch and the source. A back end may skip the scratch surface.
  virtual void drawIndexedImage(const IndexedPixels& pixels, int w, int h, DrawingSurface* source, double x, double y,
                                double bw, double bh);
};

}  // namespace tsy
