/*
 * Checks seed codes from both ends: a table of typed texts with the code each must give or its
 * rejection, and codes built from a number. The table covers both limits of the prefix length and
 * of the hex digits, with a case just outside most of them.
 */
#include "engine/random/seed_code.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

TEST(SeedCode, Normalizes) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: rejected
  };
  const Case cases[] = {
      {"QP-2026-7F3A", "QP-2026-7F3A"},
      {"  qp-2026-7f3a \n", "QP-2026-7F3A"},
      {"\xE3\x80\x80" "fd-2026-0001", "FD-2026-0001"},  // ideographic space is trimmed
      {"A-2026-ABCD", "A-2026-ABCD"},
      {"ABCDEF-2026-ABCDEF12", "ABCDEF-2026-ABCDEF12"},
      {"ABCDEFG-2026-ABCD", nullptr},  // prefix longer than 6
      {"1A-2026-ABCD", nullptr},       // prefix must start with a letter
      {"QP-26-7F3A", nullptr},         // two-digit year
      {"QP-2026-7F3", nullptr},        // three hex digits
      {"QP-2026-7F3A12345", nullptr},  // nine hex digits
      {"QP-2026-7G3A", nullptr},
      {"QP 2026 7F3A", nullptr},
      {"Q P-2026-7F3A", nullptr},
      {"", nullptr},
      {"QP-2026-7F3A-", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = normalizeSeedCode(c.input);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.input;
    } else {
      // The fallback text makes a wrongly rejected input show up as a readable mismatch.
      EXPECT_EQ(got.value_or("<rejected>"), c.expected) << c.input;
    }
  }
}

TEST(SeedCode, NewCodeEncodesSixteenBits) {
  EXPECT_EQ(newSeedCode("qp", 2026, 167), "QP-2026-00A7");
  EXPECT_EQ(newSeedCode("CH", 2027, 0xFFFF), "CH-2027-FFFF");
  // Zero must still fill four digits, or the pattern would refuse the new code.
  EXPECT_TRUE(normalizeSeedCode(newSeedCode("st", 2026, 0)).has_value());
}

}  // namespace
}  // namespace tsy
