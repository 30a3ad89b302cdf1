/*
 * Turns float RGB and palette-indexed pixels into opaque RGBA bytes. Sizes are checked before any
 * pixel is read, and a mismatch throws InternalFault.
 */
#include "render/scene/float_image.h"

#include "engine/base/failure.h"
#include "engine/text/number_text.h"

namespace tsy {


bool matchesPixelCount(const FloatImage& rgb, int width, int height) {
  // Negative sizes must go before the casts below, which would turn them into huge unsigned
  // values.
  if (width < 0 || height < 0) return false;
  return rgb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

RgbaImage toRgbaImage(std::span<const float> rgb, int width, int height) {
  if (width < 0 || height < 0 ||
      rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    throw InternalFault("toRgbaImage: value count does not match the image size");
  }
  RgbaImage out;
  out.width = width;
  out.height = height;
  std::size_t pixels = rgb.size() / 3;
  out.rgba.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    out.rgba[i * 4] = floatChannelByte(rgb[i * 3]);
    out.rgba[i * 4 + 1] = floatChannelByte(rgb[i * 3 + 1]);
    out.rgba[i * 4 + 2] = floatChannelByte(rgb[i * 3 + 2]);
    out.rgba[i * 4 + 3] = 255;
  }
  return out;
}

bool matchesPixelCount(const IndexedPixels& pixels, int width, int height) {
  // The null test has to precede the dereference of index in the next statement.
  if (width < 0 || height < 0 || !pixels.index) return false;
  return pixels.index->size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) &&
         !pixels.palette.empty() && pixels.palette.size() % 3 == 0;
}

RgbaImage toRgbaImage(const IndexedPixels& pixels, int width, int height) {
  if (!matchesPixelCount(pixels, width, height)) {
    throw InternalFault("toRgbaImage: index count or palette does not match the image size");
  }
  // Treats the palette as an image one row high, so each colour is converted once however many
  // pixels use it.
  const RgbaImage colours = toRgbaImage(pixels.palette, static_cast<int>(pixels.palette.size() / 3), 1);
  // Cannot wrap below zero, as matchesPixelCount has refused an empty palette.
  const std::size_t last = pixels.palette.size() / 3 - 1;
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.resize(pixels.index->size() * 4);
  std::uint8_t* dst = out.rgba.data();
  for (const std::uint16_t i : *pixels.index) {
    // An index past the palette takes its last colour: with 4 colours last is 3, so index 9 reads
    // the bytes from offset 12.
    const std::uint8_t* c = colours.rgba.data() + 4 * std::min<std::size_t>(i, last);
    dst = std::copy(c, c + 4, dst);
  }
  return out;
}

}  // namespace tsy
