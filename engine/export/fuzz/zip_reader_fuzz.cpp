// libFuzzer target: the ZIP reader on arbitrary bytes, with a small budget so that a claim of
// a huge entry is refused before memory is taken.
#include <cstddef>
#include <cstdint>

#include "engine/base/failure.h"
#include "engine/export/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tsy::readZip({data, size}, [](std::string_view, std::uint64_t) { return true; }, tsy::ZipLimits{1 << 24, 1000});
  } catch (const tsy::Failure&) {
  }
  return 0;
}
