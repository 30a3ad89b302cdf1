// libFuzzer target: the PNG chunk and text readers on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "engine/base/failure.h"
#include "render/codec/png_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tsy::readPngText({data, size});
  } catch (const tsy::Failure&) {
  }
  return 0;
}
