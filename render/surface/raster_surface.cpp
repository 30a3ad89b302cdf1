/*
 * Carries out canvas-style drawing calls on ARGB pixels held by the object, with Cairo drawing the
 * geometry and Pango the text. Colours, font, dashes and similar settings wait in state_ and are
 * handed to the Cairo context when something is drawn, while the transform, the clip and the
 * current path live in the context itself. save and restore therefore move two stacks in step.
 * Input is checked before it reaches Cairo, because one failed call would disable the context for
 * good. Code that writes pixels under a live surface flushes it first and marks it dirty
 * afterwards.
 */
#include "render/surface/raster_surface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/failure.h"
#include "engine/text/number_text.h"
#include "render/scene/colour.h"
#include "render/scene/float_image.h"
#include "render/scene/large_buffer.h"
#include "render/surface/pixel_transfer.h"

namespace tsy {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Cairo keeps path points in 24.8 fixed point; points beyond this many device pixels
// would wrap around, so they are held at the edge of the range instead.
constexpr double kDeviceReach = 4.0e6;
// Largest glyph size in device pixels that text is drawn at.
constexpr double kMaxGlyphPx = 20000;

bool finite(double v) { return std::isfinite(v); }
// Peels off one value per step and stops at the first NaN or infinity; the one-argument overload
// ends the recursion.
template <typename... T>
bool finite(double v, T... rest) {
  return std::isfinite(v) && finite(rest...);
}

// The determinant is tested for finiteness as well, because finite entries can still overflow in
// the product: a scale of 1e200 on both axes gives 1e400, which is infinity.
bool usableMatrix(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.yx * m.xy;
  return finite(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0) && finite(det) && det != 0;
}

// Keeps the current path across an operation that must not touch it (fillRect, text,
// images): the path is copied in device space, cleared, and put back afterwards.
class PathKeeper {
 public:
  // cairo_copy_path reports points in user space, so the matrix is set to identity while copying.
  // The saved points are then device positions that no later transform can shift.
  explicit PathKeeper(cairo_t* cr) : cr_(cr) {
    if (cairo_has_current_point(cr_)) {
      cairo_matrix_t m;
      cairo_get_matrix(cr_, &m);
      cairo_identity_matrix(cr_);
      saved_ = cairo_copy_path(cr_);
      cairo_set_matrix(cr_, &m);
    }
    cairo_new_path(cr_);
  }
  ~PathKeeper() {
    // Drops whatever path the guarded operation left behind, so the saved one is not appended to
    // it.
    cairo_new_path(cr_);
    if (saved_ != nullptr) {
      cairo_matrix_t m;
      cairo_get_matrix(cr_, &m);
      cairo_identity_matrix(cr_);
      // A failed copy carries an error status, and appending it would pass that error on to the
      // context. The path object still has to be destroyed in that case.
      if (saved_->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr_, saved_);
      cairo_set_matrix(cr_, &m);
      cairo_path_destroy(saved_);
    }
  }
  PathKeeper(const PathKeeper&) = delete;
  PathKeeper& operator=(const PathKeeper&) = delete;

 private:
  cairo_t* cr_;
  cairo_path_t* saved_ = nullptr;
};

struct PixelRect {
  int x0, y0, x1, y1;
};

// Intersection of [x, x + w) x [y, y + h) with the surface, in 64-bit arithmetic.
PixelRect overlap(long long x, long long y, long long w, long long h, int width, int height) {
  // Both ends are clamped separately. With width 100, x = -10 and w = 30 give 0..20, while x = 150
  // and w = 10 give 100..100, an empty range that callers detect by x1 <= x0.
  const long long x0 = std::clamp<long long>(x, 0, width);
  const long long y0 = std::clamp<long long>(y, 0, height);
  const long long x1 = std::clamp<long long>(x + w, 0, width);
  const long long y1 = std::clamp<long long>(y + h, 0, height);
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max(x0, x1)),
          static_cast<int>(std::max(y0, y1))};
}

void checkImageSide(long long side, const char* what) {
  if (side < 1 || side > RasterSurface::kMaxSide) {
    throw InternalFault(std::string(what) + ": image sides must be 1.." + std::to_string(RasterSurface::kMaxSide));
  }
}

// Cairo pixels are native-endian 32-bit words A R G B with premultiplied colour.
inline std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
  // Adding 127 before dividing rounds to the nearest level: c = 200, a = 128 gives 25727 / 255 =
  // 100. Alpha 255 leaves c unchanged and alpha 0 gives 0.
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}
std::uint32_t packPixel(const std::uint8_t* rgba) {
  const std::uint8_t a = rgba[3];
  // Opaque channels pass through, and half-transparent red (255, 0, 0, 128) becomes 0x80800000.
  // The shifts build a word value, so the result does not depend on byte order.
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(premultiply(rgba[0], a)) << 16 |
         static_cast<std::uint32_t>(premultiply(rgba[1], a)) << 8 | premultiply(rgba[2], a);
}

// A Cairo image surface holding an RGBA image (for drawImage from a foreign surface).
cairo_surface_t* surfaceFromRgba(const RgbaImage& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  // Cairo reports failure through an error surface rather than null. It is returned as it is, and
  // the caller checks the status and destroys it either way.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.height; ++y) {
    // The stride counts bytes, so the row offset is added to the byte pointer before the cast to
    // 32-bit words.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint8_t* src = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
    for (int x = 0; x < image.width; ++x) row[x] = packPixel(src + static_cast<std::size_t>(x) * 4);
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

RasterSurface::RasterSurface(double width, double height) {
  // An infinite or NaN size falls back to 1 here, so it does not reach the size limit below; zero
  // and negative sizes are raised to 1 by max.
  const double w = finite(width) ? std::max(1.0, roundHalfUp(width)) : 1.0;
  const double h = finite(height) ? std::max(1.0, roundHalfUp(height)) : 1.0;
  // Cairo cannot address more than 32767 pixels a side; asking for more would give a
  // surface in an error state that silently draws nothing.
  if (w > kMaxSide || h > kMaxSide) throw Failure("2D drawing is not available");
  allocate(static_cast<int>(w), static_cast<int>(h));
}

void RasterSurface::allocate(int w, int h) {
  width_ = w;
  height_ = h;
  // Cairo draws into pixels this surface owns, so takeImageData can hand them over without a copy.
  try {
    // The product is formed in size_t because it outgrows int at large sizes: 32767 x 32767 x 4 is
    // about 4.29e9 bytes.
    pixels_ = largeZeroedVector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  } catch (const std::bad_alloc&) {
    throw Failure("2D drawing is not available");
  }
  // The surface points into pixels_ and does not own it, so the vector must not be resized or
  // freed until release() has run. Rows are packed at w * 4 bytes, which the code that indexes
  // pixels_ directly relies on.
  surface_ = cairo_image_surface_create_for_data(pixels_.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cr_ = cairo_create(surface_);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS || cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    // When the constructor is the caller, a throw means the destructor will not run, so the Cairo
    // objects have to be freed here.
    release();
    throw Failure("2D drawing is not available");
  }
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_miter_limit(cr_, 10);
  // Geometry is anti-aliased on a 4 x 4 sample grid (16 coverage levels, as classic
  // browser rasterisers do); Cairo's finer default costs about a third more per figure.
  // Text keeps its own grey anti-aliasing from the font options.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
}

void RasterSurface::release() {
  // The context goes first because it holds its own reference to the surface.
  cairo_destroy(cr_);
  // Finished first: nothing may reach the pixels through a reference still held elsewhere.
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
  // Null pointers make a second release harmless, for instance the destructor running after
  // allocate has failed inside takeImageData.
  cr_ = nullptr;
  surface_ = nullptr;
}

// Runs before the members are destroyed, so Cairo has let go of the pixels by the time pixels_
// frees them.
RasterSurface::~RasterSurface() { release(); }

RgbaImage RasterSurface::takeImageData() {
  cairo_surface_flush(surface_);
  RgbaImage image;
  image.width = width_;
  image.height = height_;
  // Cairo must be detached before the next step, which rewrites its premultiplied words as RGBA
  // bytes in the same memory. width_ and height_ keep the old size until allocate replaces them.
  release();
  argbToRgbaInPlace(pixels_.data(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  image.rgba = std::move(pixels_);
  // The new context starts with default settings and an empty save stack, so state_ and saved_ are
  // reset to match. A leftover saved entry would let restore() call cairo_restore without a
  // matching save.
  state_ = State{};
  saved_.clear();
  dashAlpha_ = 1;
  allocate(1, 1);
  return image;
}

std::unique_ptr<DrawingSurface> createSurface(double width, double height) {
  return std::make_unique<RasterSurface>(width, height);
}

std::unique_ptr<DrawingSurface> RasterSurface::createScratch(int w, int h) {
  return std::make_unique<RasterSurface>(w, h);
}

std::unique_ptr<DrawingSurface> RasterSurface::createImageScratch(std::span<const float> rgb, int w, int h) {
  // Negative sides are rejected before the casts, which would turn them into huge unsigned values.
  if (w < 0 || h < 0 || rgb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
    throw InternalFault("toRgbaImage: value count does not match the image size");
  }
  auto scratch = std::make_unique<RasterSurface>(w, h);
  // The constructor raises a zero side to 1, so a 0 x 5 image yields a 1 x 5 surface. There are no
  // floats to convert, and it stays transparent.
  if (w == 0 || h == 0) return scratch;
  cairo_surface_flush(scratch->surface_);
  unsigned char* data = cairo_image_surface_get_data(scratch->surface_);
  const int stride = cairo_image_surface_get_stride(scratch->surface_);
  for (int y = 0; y < h; ++y) {
    floatRgbToArgbRow(rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3,
                      reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride), w);
  }
  cairo_surface_mark_dirty(scratch->surface_);
  return scratch;
}

std::unique_ptr<DrawingSurface> RasterSurface::createIndexedScratch(const IndexedPixels& pixels, int w, int h) {
  if (!matchesPixelCount(pixels, w, h)) {
    throw InternalFault("createIndexedScratch: index count or palette does not match the image size");
  }
  // The palette is a flat list of three floats per colour, so 12 floats make 4 table entries. It
  // is converted as though it were a single row of pixels.
  const std::size_t colours = pixels.palette.size() / 3;
  std::vector<std::uint32_t> table(colours);
  floatRgbToArgbRow(pixels.palette.data(), table.data(), static_cast<int>(colours));
  auto scratch = std::make_unique<RasterSurface>(w, h);
  cairo_surface_flush(scratch->surface_);
  // Rows lie back to back without padding, so one call covers the whole image.
  indexedToArgb(pixels.index->data(), table, reinterpret_cast<std::uint32_t*>(scratch->pixels_.data()),
                static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  cairo_surface_mark_dirty(scratch->surface_);
  return scratch;
}

// Collects every condition under which drawing amounts to a plain copy of pixels, then either
// writes the words directly or hands the call to the base class. Each further test is joined with
// `exact &&`, so one failure settles it.
void RasterSurface::drawIndexedImage(const IndexedPixels& pixels, int w, int h, DrawingSurface* source, double x,
                                     double y, double bw, double bh) {
  const auto whole = [](double v) { return std::floor(v) == v && std::fabs(v) <= kDeviceReach; };
  // singular needs its own test because the Cairo matrix still holds the last usable transform and
  // would look fine below.
  bool exact = !state_.singular && finite(x, y, bw, bh) && bw > 0 && bh > 0 && matchesPixelCount(pixels, w, h);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Rules out rotation, skew and mirroring, which leaves positive scaling and translation.
  exact = exact && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
  // The box's corners in device pixels, as rect() finds them.
  double x0 = x, y0 = y, x1 = x + bw, y1 = y + bh;
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  // The device size must equal the image size, whatever the transform. At scale 2 a box 50 wide
  // starting at x = 10 spans 20..120, which fits an image 100 pixels wide.
  exact = exact && whole(x0) && whole(y0) && whole(x1) && whole(y1) && x1 - x0 == w && y1 - y0 == h && x0 >= 0 &&
          y0 >= 0 && x1 <= width_ && y1 <= height_;
  if (exact && state_.clipped) {
    // A clip counts only as one whole-pixel rectangle holding the box.
    cairo_identity_matrix(cr_);
    // Cairo gives clip rectangles in user space, so the identity matrix set above makes them
    // comparable with the device corners. A clip that is not made of rectangles comes back with an
    // error status, and the list must be destroyed in either case.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr_);
    cairo_set_matrix(cr_, &m);
    exact = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1 && clip->rectangles[0].x <= x0 &&
            clip->rectangles[0].y <= y0 && clip->rectangles[0].x + clip->rectangles[0].width >= x1 &&
            clip->rectangles[0].y + clip->rectangles[0].height >= y1;
    cairo_rectangle_list_destroy(clip);
  }
  if (!exact) {
    DrawingSurface::drawIndexedImage(pixels, w, h, source, x, y, bw, bh);
    return;
  }
  // The colours are opaque, so drawing over the surface is copying them in.
  const std::size_t colours = pixels.palette.size() / 3;
  std::vector<std::uint32_t> table(colours);
  floatRgbToArgbRow(pixels.palette.data(), table.data(), static_cast<int>(colours));
  const int left = static_cast<int>(x0);
  const int top = static_cast<int>(y0);
  cairo_surface_flush(surface_);
  auto* words = reinterpret_cast<std::uint32_t*>(pixels_.data());
  for (int row = 0; row < h; ++row) {
    // Rows are width_ words apart: with width_ = 200, top = 2, row = 1 and left = 20, writing
    // starts at word 3 * 200 + 20 = 620.
    indexedToArgb(pixels.index->data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w), table,
                  words + static_cast<std::size_t>(top + row) * static_cast<std::size_t>(width_) + left,
                  static_cast<std::size_t>(w));
  }
  cairo_surface_mark_dirty_rectangle(surface_, left, top, w, h);
}

// The pointer is borrowed. A caller that keeps it needs its own reference, and even then
// takeImageData finishes the surface and ends its use.
cairo_surface_t* RasterSurface::cairoSurface() {
  cairo_surface_flush(surface_);
  return surface_;
}

// ---- properties ----

namespace {

// Colours are kept as bytes, alpha included, as a canvas keeps them.
double channelLevel(double v) { return std::clamp(roundHalfUp(v), 0.0, 255.0) / 255; }

}  // namespace

void RasterSurface::setFillStyle(const std::string& colour) {
  const auto c = parseColour(colour);
  if (!c) return;
  // Alpha arrives as 0..1 and is scaled to byte range before rounding, so 0.25 becomes 63.75, then
  // 64, and is stored as 64 / 255.
  state_.fill = {channelLevel(c->r), channelLevel(c->g), channelLevel(c->b), channelLevel(c->a * 255)};
  // The getter returns the string as it was given, not a normalised form, and a rejected colour
  // leaves both the paint and its text as they were.
  state_.fillText = colour;
}

void RasterSurface::setStrokeStyle(const std::string& colour) {
  const auto c = parseColour(colour);
  if (!c) return;
  state_.stroke = {channelLevel(c->r), channelLevel(c->g), channelLevel(c->b), channelLevel(c->a * 255)};
  state_.strokeText = colour;
}

void RasterSurface::setLineWidth(double width) {
  if (finite(width) && width > 0) state_.lineWidth = width;
}

std::shared_ptr<const ShapedFont> RasterSurface::fontFor(const std::string& text) { return shaper_.font(text); }

void RasterSurface::setFont(const std::string& font) {
  auto shaped = fontFor(font);
  if (!shaped) return;
  state_.font = std::move(shaped);
  state_.fontText = font;
}

const ShapedFont& RasterSurface::currentFont() {
  // The font is looked up on first use, so a surface that draws no text does not pay for it.
  // fontText is either the default or a string that setFont has already resolved.
  if (!state_.font) state_.font = fontFor(state_.fontText);
  return *state_.font;
}

void RasterSurface::setTextAlign(const std::string& align) {
  if (align == "left" || align == "right" || align == "center" || align == "start" || align == "end") {
    state_.align = align;
  }
}

void RasterSurface::setTextBaseline(const std::string& baseline) {
  if (baseline == "alphabetic" || baseline == "middle" || baseline == "hanging" || baseline == "top" ||
      baseline == "bottom" || baseline == "ideographic") {
    state_.baseline = baseline;
  }
}

void RasterSurface::setLineJoin(const std::string& join) {
  if (join == "miter" || join == "round" || join == "bevel") state_.join = join;
}

// ---- state ----

void RasterSurface::save() {
  // The copy includes the singular and clipped flags, while cairo_save covers the matrix and the
  // clip. The current path belongs to neither stack and so survives a restore.
  saved_.push_back(state_);
  cairo_save(cr_);
}

void RasterSurface::restore() {
  // An unmatched restore does nothing (Cairo would fail for good).
  if (saved_.empty()) return;
  // Matrix and singular flag come back together, which is how drawing resumes after a transform
  // that could not be inverted.
  cairo_restore(cr_);
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

bool RasterSurface::transformBy(const cairo_matrix_t& t) {
  if (state_.singular) return false;
  cairo_matrix_t current;
  cairo_get_matrix(cr_, &current);
  cairo_matrix_t next;
  // The new transform is applied before the current one, so it acts in local coordinates: after
  // translate(10, 0), scale(2, 2) sends (1, 1) to (12, 2).
  cairo_matrix_multiply(&next, &t, &current);
  if (!usableMatrix(next)) {
    // The matrix is not passed on, since Cairo would enter an error state. The flag makes later
    // transforms return at once, so a following scale cannot undo a scale by 0.
    state_.singular = true;
    return false;
  }
  cairo_set_matrix(cr_, &next);
  return true;
}

void RasterSurface::translate(double x, double y) {
  if (!finite(x, y)) return;
  cairo_matrix_t t;
  cairo_matrix_init_translate(&t, x, y);
  transformBy(t);
}

void RasterSurface::scale(double sx, double sy) {
  // Non-finite factors are ignored and leave the transform alone, whereas a factor of 0 goes on to
  // transformBy and suspends drawing.
  if (!finite(sx, sy)) return;
  cairo_matrix_t t;
  cairo_matrix_init_scale(&t, sx, sy);
  transformBy(t);
}

void RasterSurface::rotate(double radians) {
  if (!finite(radians)) return;
  cairo_matrix_t t;
  cairo_matrix_init_rotate(&t, radians);
  transformBy(t);
}

void RasterSurface::setLineDash(const std::vector<double>& segments) {
  for (double v : segments) {
    // One bad entry rejects the whole list, and the previous pattern stays in force.
    if (!finite(v) || v < 0) return;
  }
  state_.dash = segments;
  // {5, 2, 1} is stored as {5, 2, 1, 5, 2, 1}. applyStroke relies on the even length, where even
  // positions are dashes and odd ones gaps. The values come from segments because a vector may not
  // insert a range of itself.
  if (state_.dash.size() % 2 == 1) state_.dash.insert(state_.dash.end(), segments.begin(), segments.end());
}

// ---- paths ----

void RasterSurface::beginPath() { cairo_new_path(cr_); }

// Cairo transforms each point as it is added, so later transforms do not move it. The range check
// is therefore made on the device position at this moment.
void RasterSurface::addPoint(double x, double y, bool move) {
  if (!finite(x, y) || state_.singular) return;
  double dx = x;
  double dy = y;
  cairo_user_to_device(cr_, &dx, &dy);
  if (std::fabs(dx) <= kDeviceReach && std::fabs(dy) <= kDeviceReach) {
    if (move) {
      cairo_move_to(cr_, x, y);
    } else {
      cairo_line_to(cr_, x, y);
    }
    return;
  }
  // Each axis is clamped on its own: under the identity matrix (1e7, 50) becomes (4e6, 50). The
  // held point is a device position, so it is added with the identity matrix and the real one is
  // put back.
  dx = std::clamp(dx, -kDeviceReach, kDeviceReach);
  dy = std::clamp(dy, -kDeviceReach, kDeviceReach);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_identity_matrix(cr_);
  if (move) {
    cairo_move_to(cr_, dx, dy);
  } else {
    cairo_line_to(cr_, dx, dy);
  }
  cairo_set_matrix(cr_, &m);
}

void RasterSurface::moveTo(double x, double y) { addPoint(x, y, true); }
void RasterSurface::lineTo(double x, double y) { addPoint(x, y, false); }
void RasterSurface::closePath() { cairo_close_path(cr_); }

void RasterSurface::rect(double x, double y, double w, double h) {
  if (!finite(x, y, w, h) || state_.singular) return;
  // Corners go through addPoint so that each one is held within range.
  addPoint(x, y, true);
  addPoint(x + w, y, false);
  addPoint(x + w, y + h, false);
  addPoint(x, y + h, false);
  cairo_close_path(cr_);
}

void RasterSurface::arc(double cx, double cy, double r, double startAngle, double endAngle) {
  if (!finite(cx, cy, r, startAngle, endAngle) || r < 0 || state_.singular) return;
  // A circle reaching beyond Cairo's coordinate range would wrap around; leave it out.
  double dx = cx;
  double dy = cy;
  cairo_user_to_device(cr_, &dx, &dy);
  double rx1 = r, ry1 = 0, rx2 = 0, ry2 = r;
  cairo_user_to_device_distance(cr_, &rx1, &ry1);
  cairo_user_to_device_distance(cr_, &rx2, &ry2);
  // Takes the longer of the two transformed radii: r = 10 under scale(2, 3) gives lengths 20 and
  // 30, so reach is 30.
  const double reach = std::max(std::hypot(rx1, ry1), std::hypot(rx2, ry2));
  if (std::fabs(dx) + reach > kDeviceReach || std::fabs(dy) + reach > kDeviceReach) return;
  // Cairo walks the end angle up in steps of 2 pi; reduce the angles first so that huge
  // values stay cheap. A span of a full turn or more is one full circle, as on canvas.
  const double span = endAngle - startAngle;
  const double start = std::fmod(startAngle, kTwoPi);
  double end;
  if (span >= kTwoPi) {
    end = start + kTwoPi;
  } else {
    // fmod keeps the sign, so a negative span is turned into the matching forward one. From 0 to
    // -pi/2, end becomes -pi/2 and then 3 pi/2, which sweeps three quarters of a turn.
    end = start + std::fmod(span, kTwoPi);
    if (end < start) end += kTwoPi;
  }
  cairo_arc(cr_, cx, cy, r, start, end);
}

// Called before each fill, stroke or text, since fill and stroke share one Cairo source and
// drawImage leaves its image pattern there.
void RasterSurface::setSource(const Paint& paint, double alphaFactor) {
  cairo_set_source_rgba(cr_, paint.r, paint.g, paint.b, paint.a * alphaFactor);
}

// Must run before setSource in a stroke, because it computes the dashAlpha_ that is passed along
// with the stroke colour.
void RasterSurface::applyStroke() {
  cairo_set_line_width(cr_, state_.lineWidth);
  cairo_set_line_join(cr_, state_.join == "round"   ? CAIRO_LINE_JOIN_ROUND
                           : state_.join == "bevel" ? CAIRO_LINE_JOIN_BEVEL
                                                    : CAIRO_LINE_JOIN_MITER);
  dashAlpha_ = 1;
  double period = 0;
  double on = 0;
  for (std::size_t i = 0; i < state_.dash.size(); ++i) {
    period += state_.dash[i];
    if (i % 2 == 0) on += state_.dash[i];
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The square root of the determinant is the average scale of the transform. Dashes {0.1, 0.1}
  // have a period of 0.2 pixels at scale 1 and are drawn solid at alpha 0.1 / 0.2 = 0.5; at scale
  // 2 the period is 0.4 and real dashes are drawn.
  const double devicePeriod = period * std::sqrt(std::fabs(m.xx * m.yy - m.yx * m.xy));
  if (period > 0 && finite(devicePeriod) && devicePeriod >= 0.25) {
    cairo_set_dash(cr_, state_.dash.data(), static_cast<int>(state_.dash.size()), 0);
  } else {
    // An all-zero list strokes solid, as on canvas. A pattern finer than a quarter pixel
    // would cost millions of dashes for what shows as a faint solid line: draw that.
    cairo_set_dash(cr_, nullptr, 0, 0);
    if (period > 0) dashAlpha_ = on / period;
  }
}

void RasterSurface::fill() {
  if (state_.singular) return;
  setSource(state_.fill);
  // The path is kept, so the same figure can be stroked or clipped next.
  cairo_fill_preserve(cr_);
}

void RasterSurface::stroke() {
  if (state_.singular) return;
  applyStroke();
  setSource(state_.stroke, dashAlpha_);
  cairo_stroke_preserve(cr_);
}

void RasterSurface::clip() {
  cairo_clip_preserve(cr_);
  // Cairo can only narrow a clip, so the flag stays set until a restore brings back an earlier
  // state. drawIndexedImage uses it to skip the clip query.
  state_.clipped = true;
}

void RasterSurface::fillRect(double x, double y, double w, double h) {
  if (!finite(x, y, w, h) || w == 0 || h == 0 || state_.singular) return;
  PathKeeper keep(cr_);
  rect(x, y, w, h);
  setSource(state_.fill);
  cairo_fill(cr_);
}

void RasterSurface::strokeRect(double x, double y, double w, double h) {
  if (!finite(x, y, w, h) || (w == 0 && h == 0) || state_.singular) return;
  PathKeeper keep(cr_);
  if (w == 0 || h == 0) {
    // One zero side: a closed two-point path, as on canvas.
    addPoint(x, y, true);
    // One of w and h is zero here, so this point is the other end of the line.
    addPoint(x + w, y + h, false);
    cairo_close_path(cr_);
  } else {
    rect(x, y, w, h);
  }
  applyStroke();
  setSource(state_.stroke, dashAlpha_);
  cairo_stroke(cr_);
}

// ---- text ----

double RasterSurface::baselineShift(const ShapedFont& font) const {
  // The shift runs from the chosen baseline to the alphabetic one, with positive values pointing
  // down. fillText adds it to y, and an unlisted name such as "alphabetic" gives 0.
  const BaselineShifts& b = font.baselines();
  const std::string& name = state_.baseline;
  if (name == "top") return b.top;
  if (name == "hanging") return b.hanging;
  if (name == "middle") return b.middle;
  if (name == "bottom") return b.bottom;
  if (name == "ideographic") return b.ideographic;
  return 0;
}

void RasterSurface::fillText(const std::string& text, double x, double y, std::optional<double> maxWidth) {
  if (!finite(x, y) || state_.singular) return;
  // Written as a negated comparison so that NaN is refused together with zero and negative widths.
  if (maxWidth && !(*maxWidth > 0)) return;
  const ShapedFont& font = currentFont();
  if (!(font.css().sizePx > 0) || text.empty()) return;
  // Depends on currentFont() above having filled state_.font.
  const auto shaped = shaper_.line(state_.font, text);
  const TextLine& line = *shaped;
  double anchor = 0;
  const std::string& align = state_.align;
  if (align == "center") anchor = 0.5;
  if (align == "right" || align == "end") anchor = 1;
  // Wider than the maximum width: squeeze horizontally about the anchor.
  double squeeze = 1;
  // An advance of 200 with a maximum of 150 gives 0.75. The advance exceeds a positive maximum
  // here, so the division cannot be by zero.
  if (maxWidth && line.advance > *maxWidth) squeeze = *maxWidth / line.advance;

  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  double dx = x;
  double dy = y;
  cairo_user_to_device(cr_, &dx, &dy);
  if (std::fabs(dx) > kDeviceReach || std::fabs(dy) > kDeviceReach) return;
  // m is a local copy whose origin moves to the anchor point before the squeeze, which keeps that
  // point fixed. The context is untouched until the checks below have passed.
  cairo_matrix_translate(&m, x, y);
  if (squeeze != 1) cairo_matrix_scale(&m, squeeze, 1);
  if (!usableMatrix(m)) return;
  // Glyphs far larger than any surface make FreeType fail, which would fail the Cairo
  // context for good; such text could not show anything legible anyway.
  const double stretch = std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
  // A 16 px font at scale 2000 would be 32000 device pixels and is skipped.
  if (font.css().sizePx * stretch > kMaxGlyphPx) return;

  // Needed in addition to cairo_save, which does not cover the path that cairo_move_to starts
  // below.
  PathKeeper keep(cr_);
  cairo_save(cr_);
  cairo_set_matrix(cr_, &m);
  setSource(state_.fill);
  // Centred text with an advance of 120 starts 60 to the left of the anchor, in squeezed units.
  // Subtracting logicalX cancels the line's own left offset.
  cairo_move_to(cr_, -line.logicalX - anchor * line.advance, baselineShift(font));
  pango_cairo_show_layout_line(cr_, pango_layout_get_line_readonly(line.layout.get(), 0));
  cairo_restore(cr_);
}

TextMetrics RasterSurface::measureText(const std::string& text) {
  const ShapedFont& font = currentFont();
  if (!(font.css().sizePx > 0) || text.empty()) return {};
  const auto shaped = shaper_.line(state_.font, text);
  const TextLine& line = *shaped;
  // Canvas reports the ink box from the chosen baseline: the alphabetic baseline lies
  // `shift` below it.
  const double shift = baselineShift(font);
  TextMetrics metrics;
  metrics.width = line.advance;
  // The shift moves height from one side to the other: ink of 8 above and 2 below with a shift of
  // 7 gives 1 and 9, still 10 in total.
  metrics.ascent = line.inkAscent - shift;
  metrics.descent = line.inkDescent + shift;
  return metrics;
}

std::vector<std::string> RasterSurface::resolvedFontFamilies(const std::string& text) {
  return shaper_.resolvedFamilies(currentFont(), text);
}

// ---- pixels ----

RgbaImage RasterSurface::createImageData(int w, int h) {
  checkImageSide(w, "createImageData");
  checkImageSide(h, "createImageData");
  RgbaImage image;
  image.width = w;
  image.height = h;
  image.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  return image;
}

void RasterSurface::putImageData(const RgbaImage& image, int x, int y) {
  // The signs are checked first, because a negative side cast to size_t would make the size
  // comparison meaningless.
  if (image.width < 0 || image.height < 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    throw InternalFault("putImageData: byte count does not match the image size");
  }
  const PixelRect r = overlap(x, y, image.width, image.height, width_, height_);
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int py = r.y0; py < r.y1; ++py) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride);
    // Skips the part of the image cut off at the left and top: with x = -10 the first visible
    // column is image column 10, 40 bytes into the row.
    const std::uint8_t* src =
        image.rgba.data() + (static_cast<std::size_t>(py - y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(r.x0 - x)) * 4;
    // Replaces pixels outright, alpha included; neither the transform nor the clip applies, since
    // Cairo is bypassed.
    for (int px = r.x0; px < r.x1; ++px, src += 4) row[px] = packPixel(src);
  }
  cairo_surface_mark_dirty_rectangle(surface_, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

RgbaImage RasterSurface::getImageData(int x, int y, int w, int h) {
  long long left = x;
  long long top = y;
  long long wide = w;
  long long high = h;
  // x = 50 with w = -20 reads columns 30..49. Widening to 64 bits beforehand means the smallest
  // int can be negated without overflow.
  if (wide < 0) {
    left += wide;
    wide = -wide;
  }
  if (high < 0) {
    top += high;
    high = -high;
  }
  checkImageSide(wide, "getImageData");
  checkImageSide(high, "getImageData");
  RgbaImage image = createImageData(static_cast<int>(wide), static_cast<int>(high));
  const PixelRect r = overlap(left, top, wide, high, width_, height_);
  // Pixels outside the surface stay transparent black, as createImageData left them.
  if (r.x1 <= r.x0 || r.y1 <= r.y0) return image;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int py = r.y0; py < r.y1; ++py) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride);
    std::uint8_t* dst = image.rgba.data() + (static_cast<std::size_t>(py - top) * static_cast<std::size_t>(wide) +
                                             static_cast<std::size_t>(r.x0 - left)) * 4;
    argbToRgbaRow(row + r.x0, dst, r.x1 - r.x0);
  }
  return image;
}

void RasterSurface::drawImage(DrawingSurface& source, double x, double y, double w, double h) {
  if (!finite(x, y, w, h) || w == 0 || h == 0 || state_.singular) return;
  // Negative sizes are normalised (the image is not mirrored), as browsers do.
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  const int sw = source.width();
  const int sh = source.height();
  if (sw <= 0 || sh <= 0) return;
  cairo_surface_t* pixels = nullptr;
  if (auto* raster = dynamic_cast<RasterSurface*>(&source); raster != nullptr && raster != this) {
    // Takes a reference so that the destroy at the end is balanced in both branches, whether the
    // surface is shared or newly made.
    pixels = cairo_surface_reference(raster->cairoSurface());
  } else {
    // A foreign surface, or this one (a surface cannot be read while it is written).
    pixels = surfaceFromRgba(source.getImageData(0, 0, sw, sh));
  }
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pixels);
    return;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
  cairo_matrix_t m;
  // A pattern matrix maps user space to image pixels, the reverse of a drawing transform. With sw
  // = 100, w = 50 and x = 10, user x = 10 maps to column 0 and x = 60 to column 100.
  cairo_matrix_init_scale(&m, sw / w, sh / h);
  cairo_matrix_translate(&m, -x, -y);
  // Extreme sizes can make this matrix overflow or lose its inverse, and Cairo would turn that
  // into an error. Nothing is drawn then, but the cleanup below still runs.
  if (usableMatrix(m)) {
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, state_.smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Edge pixels repeat outwards so a smoothed image does not fade at its border.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    PathKeeper keep(cr_);
    rect(x, y, w, h);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
  }
  // The context holds its own reference to the pattern while it is the current source, so dropping
  // this one is fine.
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(pixels);
}

}  // namespace tsy
