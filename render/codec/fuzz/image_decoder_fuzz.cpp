// libFuzzer target: PNG and JPEG decoding (libpng, libjpeg-turbo) and the header inspector.
#include <cstddef>
#include <cstdint>

#include "engine/base/failure.h"
#include "render/codec/image_decoder.h"
#include "render/codec/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsy::inspectImageHeader({data, size});
  try {
    tsy::decodeImage({data, size});
  } catch (const tsy::Failure&) {
  }
  return 0;
}
