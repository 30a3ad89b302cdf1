// Any bytes, under each name that steers the branches, must give a report that serialises.
#include <cstddef>
#include <cstdint>

#include "verify/verify_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNames[] = {"a.png", "a.csv", "a.itc", "a.plate.txt", "a.bin"};
  const std::span<const std::uint8_t> bytes(data, size);
  for (const char* name : kNames) {
    const tsy::VerifyInput input{name, bytes};
    const std::string known[] = {"img:0000000000000000"};
    (void)tsy::toJson(tsy::verifyFiles(std::span(&input, 1), known)).dump();
  }
  return 0;
}
