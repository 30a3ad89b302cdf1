// libFuzzer target: the TIFF structure and OME-XML reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "engine/base/failure.h"
#include "render/codec/tiff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tsy::readTiff({data, size});
  } catch (const tsy::Failure&) {
  }
  return 0;
}
