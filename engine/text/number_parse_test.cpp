/*
 * Runs one table of texts through parseNumberText, where an empty optional marks a text that must
 * be refused.
 */
#include "engine/text/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsy {
namespace {

TEST(NumberParse, ReadsDecimalAndExponentNotation) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // strtod would accept "0x10" and "Infinity", and would read "1 2" as 1; the parser must refuse
  // all three.
  const Case cases[] = {
      {"1e3", 1000},   {" -2.5 ", -2.5}, {"+.5", 0.5},        {"7.", 7},           {"0.1", 0.1},
      {"1E-2", 0.01},  {"", {}},         {"   ", {}},        {".", {}},           {"1e", {}},
      {"abc", {}},     {"1,5", {}},      {"0x10", {}},      {"Infinity", {}},    {"1 2", {}},
      {"--1", {}},     {"1e400", HUGE_VAL},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumberText(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tsy
