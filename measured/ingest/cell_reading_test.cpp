/*
 * Runs readCell over a table of cell texts and compares the kind, limit, value, decimals and
 * percent flag of each reading. The cases cover accepted number forms, non-detects with and
 * without a limit, missing words, and near misses that must stay invalid.
 */
#include "measured/ingest/cell_reading.h"

#include <gtest/gtest.h>

namespace tsy::measured {
namespace {

TEST(ReadCell, ClassifiesEveryForm) {
  // The defaults let a case name only what it expects beyond its kind. Decimals count the digits
  // as written, so " 3.140 " expects 3.
  struct Case {
    const char* text;
    CellKind kind;
    double value = 0;
    std::optional<double> lod = std::nullopt;
    int decimals = 0;
    bool percent = false;
  };
  const CellKind M = CellKind::missing, D = CellKind::nondetect, N = CellKind::number, X = CellKind::invalid;
  const Case cases[] = {
      {"1,234.5", N, 1234.5, {}, 1},
      {"12,345,678", N, 12345678},
      {"-1,234", N, -1234},
      {"1,234.5%", N, 1234.5, {}, 1, true},
      {"12%", N, 12, {}, 0, true},
      {" 3.140 ", N, 3.14, {}, 3},
      {"\u22123.5", N, -3.5, {}, 1},
      {"2.50E-2", N, 0.025, {}, 2},
      {"1e3", N, 1000},
      {".5", N, 0.5, {}, 1},
      {"+7.", N, 7},
      {"<0.05", D, 0, 0.05},
      {"< 2", D, 0, 2.0},
      {"<1,500", D, 0, 1500.0},
      {"<0", D},   // no usable limit
      {"<-1", D},
      {"n.d.", D},
      {"N.D.", D},
      {"nd", D},
      {"BDL", D},
      {"未检出", D},
      {"低于检出限", D},
      {"< LOD", D},
      {"<loq", D},
      {"—", M},
      {"–", M},
      {"-", M},
      {"\u2212", M},
      {".", M},
      {"", M},
      {"   ", M},
      {"NA", M},
      {"n/a", M},
      {"NaN", M},
      {"null", M},
      {"None", M},
      {"缺失", M},
      {"无", M},
      {"abc", X},
      {"n.d", X},
      {"1,23", X},
      {"1234,567", X},
      {"1,234e5", X},
      {"12%%", X},
      {"%", X},
      {"12 %", X},
      {"1e400", X},
      {"<1e400", X},
      {"<abc", X},
      {"Infinity", X},
      {"0x10", X},
  };
  for (const Case& c : cases) {
    const CellReading r = readCell(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    // A wrong kind is already reported; comparing the other fields would only add follow-on
    // failures.
    if (r.kind != c.kind) continue;
    // Checked for every kind, so a number, missing or invalid cell must carry no limit.
    EXPECT_EQ(r.lod, c.lod) << c.text;
    if (c.kind == N) {
      EXPECT_EQ(r.value, c.value) << c.text;
      EXPECT_EQ(r.decimals, c.decimals) << c.text;
      EXPECT_EQ(r.percent, c.percent) << c.text;
    }
  }
}

}  // namespace
}  // namespace tsy::measured
