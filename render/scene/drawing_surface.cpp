/*
 * Default bodies for the scratch-image operations, built on the virtual calls a back end supplies.
 * Pixels are turned into RGBA bytes, written to a new scratch surface and, for drawIndexedImage,
 * painted into the box.
 */
#include "render/scene/drawing_surface.h"

#include "render/scene/float_image.h"

namespace tsy {

std::unique_ptr<DrawingSurface> DrawingSurface::createImageScratch(std::span<const float> rgb, int w, int h) {
  // Converting first means input of the wrong size throws InternalFault before a surface is
  // created.
  RgbaImage image = toRgbaImage(rgb, w, h);
  std::unique_ptr<DrawingSurface> scratch = createScratch(w, h);
  scratch->putImageData(image, 0, 0);
  return scratch;
}

std::unique_ptr<DrawingSurface> DrawingSurface::createIndexedScratch(const IndexedPixels& pixels, int w, int h) {
  RgbaImage image = toRgbaImage(pixels, w, h);
  std::unique_ptr<DrawingSurface> scratch = createScratch(w, h);
  scratch->putImageData(image, 0, 0);
  return scratch;
}

void DrawingSurface::drawIndexedImage(const IndexedPixels& pixels, int w, int h, DrawingSurface* source, double x,
                                      double y, double bw, double bh) {
  const std::unique_ptr<DrawingSurface> scratch = createIndexedScratch(pixels, w, h);
  if (source != nullptr) {
    drawResampledImage(*scratch, *source, x, y, bw, bh);
  } else {
    drawImage(*scratch, x, y, bw, bh);
  }
}

}  // namespace tsy
