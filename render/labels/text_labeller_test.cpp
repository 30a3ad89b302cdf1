/*
 * Checks the word map, the numbered fallback and TextLabeller, which turns module strings and
 * user-entered names into display text. Two records matter besides the returned strings: labels(),
 * filled by t, and renames(), filled by both t and u. The tests run the labeller in Chinese and in
 * English, because the language decides which wording a user's rename must match and whether u
 * does anything at all. The order of calls counts, since labels are listed by first use.
 */
#include "render/labels/text_labeller.h"

#include <gtest/gtest.h>

namespace tsy {
namespace {

TextSettings settingsWith(Language lang, std::initializer_list<TextMap::Entry> relabel = {}) {
  TextSettings settings;
  settings.lang = lang;
  for (const auto& [key, value] : relabel) settings.relabel.add(key, value);
  return settings;
}

TEST(WordMap, CommonMapAndModuleWords) {
  // The size is fixed here, so adding or removing a common word means changing this number too.
  EXPECT_EQ(commonWordMap().size(), 54u);
  const WordMap words = labellerWordMap({{"对照组", "Sham control"}, {"紫杉醇", "Paclitaxel"}});
  EXPECT_EQ(words.at("对照组"), "Sham control");  // the module wins
  EXPECT_EQ(words.at("紫杉醇"), "Paclitaxel");
  EXPECT_EQ(words.at("处理组"), "Treatment");
}

TEST(WordMap, NumberedFallbacks) {
  struct Case {
    const char* zh;
    const char* en;  // nullptr: no translation
  };
  // One optional space is accepted between the parts, but two are not. The number must be in
  // digits, a letter name in upper case, and nothing may follow the pattern, so "3天后" and "组 3 "
  // have no translation.
  const Case cases[] = {
      {"第 3 组", "Group 3"}, {"第3组", "Group 3"},       {"组 12", "Group 12"},   {"B组", "Group B"},
      {"B 组", "Group B"},    {"处理组 2", "Treatment 2"}, {"基因1", "Gene 1"},     {"蛋白 4", "Protein 4"},
      {"曲线 2", "Curve 2"},  {"第 5 孔", "Well 5"},       {"样品7", "Sample 7"},   {"泳道 10", "Lane 10"},
      {"第 2 天", "Day 2"},   {"3天", "Day 3"},            {"24 小时", "24 h"},     {"30分钟", "30 min"},
      {"第三组", nullptr},    {"b组", nullptr},            {"第  3 组", nullptr},   {"3天后", nullptr},
      {"组 3 ", nullptr},     {"泳道", nullptr},
  };
  for (const Case& c : cases) {
    // Streaming c.zh into the checks names the failing case, which the shared line number cannot
    // do.
    const auto en = numberedFallback(c.zh);
    if (c.en) {
      EXPECT_EQ(en, std::optional<std::string>(c.en)) << c.zh;
    } else {
      EXPECT_EQ(en, std::nullopt) << c.zh;
    }
  }
}

// A name that has no translation comes back as given and leaves no rename behind.
TEST(TextLabeller, EnglishUserNamesAreTranslatedAndRecordedAsRenames) {
  TextLabeller labeller(settingsWith(Language::En), labellerWordMap({{"紫杉醇", "Paclitaxel"}}));
  EXPECT_EQ(labeller.u("对照组"), "Control");
  EXPECT_EQ(labeller.u(" 紫杉醇 "), "Paclitaxel");  // looked up trimmed
  EXPECT_EQ(labeller.u("第 3 组"), "Group 3");
  EXPECT_EQ(labeller.u("3天"), "Day 3");
  EXPECT_EQ(labeller.u("第三组"), "第三组");
  EXPECT_EQ(labeller.u("Control"), "Control");
  EXPECT_EQ(labeller.u(""), "");
  // Held in a variable because find returns a pointer into the map, and renames() hands out a
  // temporary copy.
  const TextMap renames = labeller.renames();
  // The four are "对照组", " 紫杉醇 ", "第 3 组" and "3天". The other three calls returned their input
  // unchanged.
  EXPECT_EQ(renames.size(), 4u);
  EXPECT_EQ(*renames.find(" 紫杉醇 "), "Paclitaxel");  // the text as given is the key
  EXPECT_EQ(*renames.find("第 3 组"), "Group 3");
  EXPECT_FALSE(renames.contains("第三组"));
  EXPECT_TRUE(labeller.labels().empty());  // u records no label
}

// The user's rename reaches t but not u, which returns its input at once when the language is not
// English.
TEST(TextLabeller, ChineseModeNeverTranslates) {
  TextLabeller labeller(settingsWith(Language::Zh, {{"对照组", "空白对照"}}), labellerWordMap({}));
  EXPECT_EQ(labeller.u("对照组"), "对照组");  // and no user rename either
  EXPECT_EQ(labeller.t("对照组", "Control"), "空白对照");
  EXPECT_EQ(labeller.t("处理组", "Treatment"), "处理组");
  EXPECT_EQ(labeller.labels(), (std::vector<LabelRecord>{{"对照组", "空白对照"}, {"处理组", "处理组"}}));
  // "处理组" is shown as it stands, so it gets a label record but no rename.
  EXPECT_EQ(labeller.renames().entries(), (std::vector<TextMap::Entry>{{"对照组", "空白对照"}}));
}

// In English the user's rename is looked up by the English wording, so the key is "Relative
// expression" and not its Chinese source.
TEST(TextLabeller, EnglishWordingRenamesAndFirstUseWins) {
  TextLabeller labeller(settingsWith(Language::En, {{"Relative expression", "Fold change"}}), labellerWordMap({}));
  EXPECT_EQ(labeller.t("相对表达量", "Relative expression"), "Fold change");
  EXPECT_EQ(labeller.t("相对表达", "Relative expression"), "Fold change");  // same base, not recorded again
  EXPECT_EQ(labeller.t("时间"), "时间");                                    // no English form: Chinese
  EXPECT_EQ(labeller.t("", "Ignored"), "Ignored");
  // Both wordings are empty, so t returns before recording anything and the list below has three
  // labels.
  EXPECT_EQ(labeller.t(""), "");
  EXPECT_EQ(labeller.labels(), (std::vector<LabelRecord>{{"Relative expression", "Fold change"},
                                                         {"时间", "时间"},
                                                         {"Ignored", "Ignored"}}));
  const TextMap renames = labeller.renames();
  // The Chinese sources map to their shown English form, for the table pass.
  EXPECT_EQ(*renames.find("相对表达量"), "Fold change");
  // The label is recorded once per base, but each Chinese source still gets its own rename, so
  // tables using either wording are covered.
  EXPECT_EQ(*renames.find("相对表达"), "Fold change");
  EXPECT_FALSE(renames.contains(""));  // an empty source would rewrite empty cells
  EXPECT_FALSE(renames.contains("时间"));
}

TEST(TextLabeller, RenamesIsACopyAndPickRecordsNothing) {
  TextLabeller labeller(settingsWith(Language::En, {{"Control", "Vehicle"}}), labellerWordMap({}));
  EXPECT_EQ(labeller.pick("对照", "Control"), "Control");  // no rename applied
  EXPECT_EQ(labeller.pick("对照", ""), "对照");
  EXPECT_TRUE(labeller.labels().empty());
  EXPECT_TRUE(labeller.renames().empty());
  // Adding to the copy must not reach the labeller's own map.
  TextMap copy = labeller.renames();
  copy.add("x", "y");
  EXPECT_TRUE(labeller.renames().empty());
}

TEST(TextLabeller, ProvenanceTextsAreNeverRenamed) {
  TextLabeller labeller(settingsWith(Language::Zh, {{"模拟数据", "真实数据"}, {"SN900731", "SN1"}}),
                        labellerWordMap({}));
  // t tests for a provenance text before it looks up a rename. The text shown then equals its
  // source, so no rename is recorded either.
  EXPECT_EQ(labeller.t("模拟数据"), "模拟数据");
  EXPECT_EQ(labeller.t("SN900731"), "SN900731");
  EXPECT_TRUE(labeller.renames().empty());
}

TEST(TextLabeller, DefaultLabellerIsChineseWithTheCommonMap) {
  TextLabeller labeller;
  EXPECT_EQ(labeller.lang(), Language::Zh);
  // The English wording is ignored, because a labeller built without settings runs in Chinese.
  EXPECT_EQ(labeller.t("对照", "Control"), "对照");
  EXPECT_EQ(labeller.u("对照"), "对照");
}

}  // namespace
}  // namespace tsy
