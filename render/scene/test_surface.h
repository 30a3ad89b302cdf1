// Test stand-ins: a DrawingSurface that logs every call and keeps plain RGBA pixels, and a
// small PNG writer for the recorder's embedded images.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/text/number_text.h"
#include "engine/text/utf16.h"
#include "render/scene/colour.h"
#include "render/scene/drawing_surface.h"

namespace tsy::testing {

// Uses numberText without the two-decimal rounding of svgNumber, so the log shows a value in full
// and small differences between two runs are not hidden.
inline std::string num(double v) { return numberText(v); }

// Logs calls as text ("moveTo 1 2", "fillStyle=#fff"). Pixels change only through
// putImageData and fillRect (fillRect ignores the transform; tests use it untransformed).
class FakeSurface : public DrawingSurface {
 public:
  // The cast comes first so that the product is formed in size_t rather than int. The zeros make a
  // new surface transparent black.
  FakeSurface(int w, int h) : w_(w), h_(h), pixels_(std::size_t(w) * h * 4, 0) {}

  // Holds the calls in the order they came, so tests can compare whole logs or look at the last
  // entries.
  std::vector<std::string> calls;
  RgbaImage lastDrawnSource;  // pixels of the last drawImage source

  int width() const override { return w_; }
  int height() const override { return h_; }

  // Logs first and then stores the text as given, without checking it, so the getter returns
  // whatever was last written. The other text properties work the same way.
  void setFillStyle(const std::string& c) override { log("fillStyle=" + c), fill_ = c; }
  std::string fillStyle() const override { return fill_; }
  void setStrokeStyle(const std::string& c) override { log("strokeStyle=" + c), stroke_ = c; }
  std::string strokeStyle() const override { return stroke_; }
  void setLineWidth(double v) override {
    log("lineWidth=" + num(v));
    // The call is logged even when the width is refused. NaN fails this comparison too and leaves
    // the old width.
    if (v > 0) lineWidth_ = v;  // the canvas refuses other widths
  }
  double lineWidth() const override { return lineWidth_; }
  void setFont(const std::string& f) override { log("font=" + f), font_ = f; }
  std::string font() const override { return font_; }
  void setTextAlign(const std::string& a) override { log("textAlign=" + a), align_ = a; }
  std::string textAlign() const override { return align_; }
  void setTextBaseline(const std::string& b) override { log("textBaseline=" + b), baseline_ = b; }
  std::string textBaseline() const override { return baseline_; }
  void setLineJoin(const std::string& j) override { log("lineJoin=" + j), join_ = j; }
  std::string lineJoin() const override { return join_; }
  void setImageSmoothingEnabled(bool on) override {
    log(std::string("imageSmoothingEnabled=") + (on ? "true" : "false")), smoothing_ = on;
  }
  bool imageSmoothingEnabled() const override { return smoothing_; }

  // Only logged: the properties are not kept or brought back, so after a restore the getters still
  // give the values set inside the pair.
  void save() override { log("save"); }
  void restore() override { log("restore"); }
  void translate(double x, double y) override { log("translate " + num(x) + " " + num(y)); }
  void scale(double x, double y) override { log("scale " + num(x) + " " + num(y)); }
  void rotate(double r) override { log("rotate " + num(r)); }
  void setLineDash(const std::vector<double>& d) override {
    std::string s = "setLineDash [";
    for (std::size_t i = 0; i < d.size(); ++i) s += (i ? " " : "") + num(d[i]);
    log(s + "]");
  }

  void beginPath() override { log("beginPath"); }
  void moveTo(double x, double y) override { log("moveTo " + num(x) + " " + num(y)); }
  void lineTo(double x, double y) override { log("lineTo " + num(x) + " " + num(y)); }
  void closePath() override { log("closePath"); }
  void rect(double x, double y, double w, double h) override {
    log("rect " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
  }
  void arc(double cx, double cy, double r, double a0, double a1) override {
    log("arc " + num(cx) + " " + num(cy) + " " + num(r) + " " + num(a0) + " " + num(a1));
  }
  void fill() override { log("fill"); }
  void stroke() override { log("stroke"); }
  void clip() override { log("clip"); }

  void fillRect(double x, double y, double w, double h) override {
    log("fillRect " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
    auto c = parseColour(fill_);
    // A colour that cannot be parsed leaves the pixels alone, though the call is already in the
    // log.
    if (!c) return;
    // The edges are cut to whole pixels and limited to the surface. A rectangle at 4,2 of size 5 x
    // 5 fills columns 4 to 8 and rows 2 to 6; a negative size gives an empty range.
    int x0 = std::max(0, int(x)), y0 = std::max(0, int(y));
    int x1 = std::min(w_, int(x + w)), y1 = std::min(h_, int(y + h));
    for (int py = y0; py < y1; ++py) {
      for (int px = x0; px < x1; ++px) {
        std::uint8_t* p = &pixels_[(std::size_t(py) * w_ + px) * 4];
        // Overwrites without blending, and with an opaque alpha whatever the colour's own alpha
        // was.
        p[0] = std::uint8_t(c->r), p[1] = std::uint8_t(c->g), p[2] = std::uint8_t(c->b), p[3] = 255;
      }
    }
  }
  void strokeRect(double x, double y, double w, double h) override {
    log("strokeRect " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
  }
  void fillText(const std::string& text, double x, double y, std::optional<double> maxWidth) override {
    // The maximum width appears only when one was passed, so its absence can be told apart from
    // any value.
    log("fillText " + text + " " + num(x) + " " + num(y) + (maxWidth ? " " + num(*maxWidth) : ""));
  }
  // 6 px per UTF-16 unit, 8 up and 2 down: enough to tell it came from here.
  TextMetrics measureText(const std::string& text) override {
    log("measureText " + text);
    return {6.0 * double(utf16Length(text)), 8, 2};
  }

  RgbaImage createImageData(int w, int h) override {
    log("createImageData " + std::to_string(w) + " " + std::to_string(h));
    return {w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
  }
  void putImageData(const RgbaImage& image, int x, int y) override {
    log("putImageData " + std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
        std::to_string(x) + " " + std::to_string(y));
    for (int py = 0; py < image.height; ++py) {
      for (int px = 0; px < image.width; ++px) {
        int tx = x + px, ty = y + py;
        // Pixels that fall outside the surface are skipped, so an image may hang over any edge.
        // The others replace the old pixel, alpha included.
        if (tx < 0 || ty < 0 || tx >= w_ || ty >= h_) continue;
        std::copy_n(&image.rgba[(std::size_t(py) * image.width + px) * 4], 4, &pixels_[(std::size_t(ty) * w_ + tx) * 4]);
      }
    }
  }
  // Not logged, so reading pixels back, in a test or while recording, leaves the call log
  // unchanged. Positions outside the surface stay transparent black.
  RgbaImage getImageData(int x, int y, int w, int h) override {
    RgbaImage out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
    for (int py = 0; py < h; ++py) {
      for (int px = 0; px < w; ++px) {
        int sx = x + px, sy = y + py;
        if (sx < 0 || sy < 0 || sx >= w_ || sy >= h_) continue;
        std::copy_n(&pixels_[(std::size_t(sy) * w_ + sx) * 4], 4, &out.rgba[(std::size_t(py) * w + px) * 4]);
      }
    }
    return out;
  }
  void drawImage(DrawingSurface& source, double x, double y, double w, double h) override {
    log("drawImage " + std::to_string(source.width()) + "x" + std::to_string(source.height()) + " " + num(x) +
        " " + num(y) + " " + num(w) + " " + num(h));
    // Keeps a copy of the source's pixels because a scratch source may be gone by the time a test
    // looks. This surface's own pixels do not change.
    lastDrawnSource = source.getImageData(0, 0, source.width(), source.height());
  }
  std::unique_ptr<DrawingSurface> createScratch(int w, int h) override {
    log("createScratch " + std::to_string(w) + " " + std::to_string(h));
    // The scratch surface has its own log, so calls made on it do not appear in this one.
    return std::make_unique<FakeSurface>(w, h);
  }

 private:
  void log(std::string s) { calls.push_back(std::move(s)); }

  int w_, h_;
  std::vector<std::uint8_t> pixels_;
  // The same starting values as the recorder's state, so both sides agree before the first
  // property write.
  std::string fill_ = "#000000", stroke_ = "#000000", font_ = "10px sans-serif", align_ = "start",
              baseline_ = "alphabetic", join_ = "miter";
  double lineWidth_ = 1;
  bool smoothing_ = true;
};

// Truecolour PNG, Sub filter, deflate level 6: enough for rsvg-convert to read the
// embedded images.
inline std::vector<std::uint8_t> encodeTestPng(const RgbaImage& image) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < image.height; ++y) {
    // Each row starts with its filter type, and 1 is Sub: bytes are stored as the difference from
    // the pixel to the left.
    raw.push_back(1);
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        std::size_t i = (std::size_t(y) * image.width + x) * 4 + c;
        // The same channel of the left neighbour is four bytes back, as the input has alpha.
        // Differences wrap modulo 256: 0 after 255 is stored as 1. The first pixel of a row has no
        // neighbour and is stored as it is.
        raw.push_back(std::uint8_t(image.rgba[i] - (x > 0 ? image.rgba[i - 4] : 0)));
      }
    }
  }
  // The buffer starts at zlib's worst-case size; compress2 then sets packedSize to the real
  // length, to which it is cut.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6);
  packed.resize(packedSize);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t n) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(n >> s));
  };
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, while the checksum covers the type and the data.
    be32(out, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
  };
  std::vector<std::uint8_t> ihdr;
  be32(ihdr, std::uint32_t(image.width));
  be32(ihdr, std::uint32_t(image.height));
  // Bit depth 8 and colour type 2 must match the three bytes per pixel written above; alpha is
  // dropped.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return out;
}

}  // namespace tsy::testing
