// libFuzzer target: the table loader on arbitrary bytes, as text and, when they start with a
// ZIP signature, as a workbook; a known list makes the fingerprint search run too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/failure.h"
#include "measured/reading/load_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string known[] = {std::string(64, '0')};
  try {
    tsy::measured::loadTable("fuzz.csv", {data, size}, known);
  } catch (const tsy::Failure&) {
  }
  return 0;
}
