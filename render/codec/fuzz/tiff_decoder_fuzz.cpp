// libFuzzer target: the baseline TIFF pixel decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "engine/base/failure.h"
#include "render/codec/tiff_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tsy::decodeBaselineTiff({data, size});
  } catch (const tsy::Failure&) {
  }
  return 0;
}
