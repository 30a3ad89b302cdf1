/*
 * Checks which texts are offered for renaming and when a text counts as a label with an addition.
 * Each text is tried in Chinese and English figures, and the tables pair accepted texts with close
 * rejected ones.
 */
#include "render/labels/label_candidates.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

TEST(LabelCandidates, OffersNamesButNotValuesSymbolsOrMarks) {
  struct Case {
    const char* text;
    bool zh;  // offered in a Chinese figure
    bool en;  // offered in an English figure
  };
  // The two columns differ only for Chinese names. The long texts have 72 and 73 characters, one
  // on each side of the length limit, and "SN1234" is one digit short of a serial mark. "50 µm"
  // appears twice, with the micro sign and with the Greek mu.
  const Case cases[] = {
      {"Control", true, true},
      {"  WT  ", true, true},
      {"对照组", true, false},
      {"GAPDH (37 kDa)", true, true},
      {"β-actin", true, true},
      {"Day 3", true, true},
      {"", false, false},
      {"   ", false, false},
      {"123", false, false},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRST", true, true},  // 72
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTU", false, false},
      {"模拟数据，非实验结果", false, false},
      {"Simulated", false, false},
      {"SN90073112", false, false},
      {"sn12345", false, false},
      {"SN1234", true, true},
      {"ns", false, false},
      {"N.S.", false, false},
      {"***", false, false},
      {"P = 0.03", false, false},
      {"p<0.05", false, false},
      {"n = 6", false, false},
      {"0.25", false, false},
      {"1.5e-3", false, false},
      {"2×10⁵", false, false},
      {"3x10", false, false},
      {"50 µm", false, false},
      {"50 μm", false, false},
      {"10 min", false, false},
      {"37 °C", false, false},
      {"2.5 mg/kg", false, false},
      {"40 kDa", false, false},
      {"5 fold", false, false},
      {"12%", false, false},
      {"Lane #3", false, false},
      {"Mean ± SD", true, true},
      {"3 ± 1", false, false},
      {"Dose 10", true, true},
      {"ACE2", true, true},
  };
  // The text is printed on failure, because one loop covers the whole table.
  for (const Case& c : cases) {
    EXPECT_EQ(isLabelCandidate(c.text, Language::Zh), c.zh) << c.text;
    EXPECT_EQ(isLabelCandidate(c.text, Language::En), c.en) << c.text;
  }
}

TEST(LabelCandidates, LabelPrefixNeedsASeparator) {
  EXPECT_TRUE(startsWithLabel("Control, n = 6", "Control"));
  EXPECT_TRUE(startsWithLabel("WT (n = 3)", "WT"));
  EXPECT_TRUE(startsWithLabel("对照组：均值", "对照组"));
  EXPECT_TRUE(startsWithLabel("对照组（n=3）", "对照组"));
  EXPECT_TRUE(startsWithLabel("A · B", "A"));
  EXPECT_FALSE(startsWithLabel("Controls", "Control"));
  EXPECT_FALSE(startsWithLabel("WT-like", "WT"));
  // The ASCII comma separates only with a space after it, unlike the full-width marks above. The
  // last case has no separator at all.
  EXPECT_FALSE(startsWithLabel("Control,n", "Control"));
  EXPECT_FALSE(startsWithLabel("Control", "Control"));
}

}  // namespace
}  // namespace tsy
