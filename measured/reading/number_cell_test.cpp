#include "measured/reading/number_cell.h"

#include <gtest/gtest.h>

namespace tsy::measured {
namespace {

TEST(NumberCell, ReadsTheCellTablesNumbers) {
  struct Case {
    const char* cell;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1,234.5", 1234.5},
      {"12%", 12},
      {"\xE2\x88\x92"
       "3.5",
       -3.5},  // U+2212 minus
      {" 7. ", 7},
      {".5", 0.5},
      {"+2e3", 2000},
      {"-1,234", -1234},
      {"12,345,678", 12345678},
      {"1e-400", 0},  // underflow is a number
      {"\xE3\x80\x80"
       "42\xC2\xA0",
       42},  // ideographic and no-break spaces trimmed
      {"1,23", {}},
      {"1234,567", {}},
      {"1,2345", {}},
      {",123", {}},
      {"12%%", {}},
      {"1e400", {}},  // not finite
      {"<0.05", {}},
      {"n.d.", {}},
      {"", {}},
      {"-", {}},
      {"abc", {}},
      {"1 2", {}},
      {"0x10", {}},
      {"Infinity", {}},
      {"1e", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumberCell(c.cell), c.value) << c.cell;
}

TEST(NumberCell, ReadsTheNearestDouble) {
  // The reading must agree with the shortest texts the exports print, bit for bit.
  EXPECT_EQ(parseNumberCell("0.30000000000000004"), 0.1 + 0.2);
  EXPECT_EQ(parseNumberCell("2.675"), 2.675);
  EXPECT_EQ(parseNumberCell("5e-324"), 5e-324);
}

}  // namespace
}  // namespace tsy::measured
