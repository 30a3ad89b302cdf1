/*
 * Feeds hand-built request JSON to normaliseTextSettings and checks what survives of the relabel,
 * hidden and added entries and of the language, then checks the stored form and the choice of
 * default language. The inputs are ordered_json, so the overload that keeps the user's order is
 * the one exercised. Valid and malformed entries are mixed in one input where order, position or a
 * cap matters, which shows whether a dropped entry uses up a place. The tests share no state and
 * can run in any order.
 */
#include "render/labels/text_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "render/labels/ui_language.h"

namespace tsy {
namespace {

using ordered = nlohmann::ordered_json;

// Repeats whole pieces, not bytes: 80 times "对" is 240 bytes of UTF-8 but 80 UTF-16 units, the
// measure the limits use.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(TextSettings, RelabelEntriesAreKeptOnlyWhenSafe) {
  struct Case {
    const char* what;
    ordered value;
    std::string key;
    // Text expected under the key; nullopt means the whole entry must be dropped.
    std::optional<std::string> kept;
  };
  // Serves both as the result of cutting a longer value and as the longest key still accepted.
  // Values over the limit are shortened, while a key over it drops the entry.
  const std::string eighty = repeat("对", 80);
  const Case cases[] = {
      {"plain rename", "Vehicle", "Control", "Vehicle"},
      {"control characters in the value become spaces", "Veh\ticle\n", "Control", "Veh icle "},
      {"value cut to 80 units", repeat("对", 85), "Control", eighty},
      {"a surrogate pair is not split at the cut", repeat("a", 79) + "\xF0\x9F\x98\x80", "Control", repeat("a", 79)},
      {"key with a control character", "Vehicle", "Con\ttrol", std::nullopt},
      {"key longer than 80 units", "Vehicle", repeat("k", 81), std::nullopt},
      {"key of exactly 80 units", "Vehicle", eighty, "Vehicle"},
      {"blank value", " \u3000 ", "Control", std::nullopt},
      {"blank key", "Vehicle", " ", std::nullopt},
      {"value equal to the key", "Control", "Control", std::nullopt},
      {"value that is not text", 3, "Control", std::nullopt},
  };
  for (const Case& c : cases) {
    ordered input = {{"relabel", {{c.key, c.value}}}};
    const TextSettings settings = normaliseTextSettings(input);
    const std::string* value = settings.relabel.find(c.key);
    if (c.kept) {
      // ASSERT rather than EXPECT, because the next line dereferences the pointer.
      ASSERT_NE(value, nullptr) << c.what;
      EXPECT_EQ(*value, *c.kept) << c.what;
    } else {
      EXPECT_EQ(value, nullptr) << c.what;
    }
  }
}

// Keys run down from k449 while values run up from v0, so sorting by key would put k0 in front and
// fail the test. The 400th valid entry has i = 399, which is k50 with v399; k49 is the first one
// over the cap.
TEST(TextSettings, KeepsTheFirst400ValidRelabelEntriesInInputOrder) {
  ordered relabel = ordered::object();
  relabel["z-bad"] = " ";  // dropped, does not count
  for (int i = 0; i < 450; ++i) relabel["k" + std::to_string(449 - i)] = "v" + std::to_string(i);
  const TextSettings settings = normaliseTextSettings(ordered{{"relabel", relabel}});
  ASSERT_EQ(settings.relabel.size(), 400u);
  EXPECT_EQ(settings.relabel.entries().front(), (TextMap::Entry{"k449", "v0"}));
  EXPECT_EQ(settings.relabel.entries().back(), (TextMap::Entry{"k50", "v399"}));
  EXPECT_FALSE(settings.relabel.contains("k49"));
}

TEST(TextSettings, HiddenTextsAreTrimmedDistinctAndCapped) {
  // Three of these seven survive: "WT" once after trimming, "a b" with its tab turned into a
  // space, and the x text cut to 80. That leaves 397 places, so the last label kept is h396.
  ordered hidden = {"  WT ", "WT", "", "  ", 7, "a\tb", repeat("x", 90)};
  for (int i = 0; i < 500; ++i) hidden.push_back("h" + std::to_string(i));
  const TextSettings settings = normaliseTextSettings(ordered{{"hidden", hidden}});
  ASSERT_EQ(settings.hidden.size(), 400u);
  EXPECT_EQ(settings.hidden[0], "WT");
  EXPECT_EQ(settings.hidden[1], "a b");
  EXPECT_EQ(settings.hidden[2], repeat("x", 80));
  EXPECT_EQ(settings.hidden[3], "h0");
  EXPECT_EQ(settings.hidden.back(), "h396");
}

// Five entries go in and three come out: the second is not an object and the third has blank text.
// The first shows the defaults, the fourth the rounding and limits, and the fifth how values of
// the wrong type fall back.
TEST(TextSettings, AddedLabelsTakeDefaultsAndLimits) {
  ordered added = ordered::array();
  added.push_back({{"text", "first"}});
  added.push_back("not a record");
  added.push_back({{"text", "   "}});
  added.push_back({{"text", "B"},
                   {"id", "  my-label-with-a-rather-long-identifier  "},
                   {"panelIndex", 70.4},
                   {"xPct", 33.36},
                   {"yPct", -5},
                   {"size", 12.76},
                   {"color", " #A1b2C3 "},
                   {"bold", true},
                   {"rotate", -120}});
  // Wrong types take the default instead of being converted: panelIndex "2" gives 0, bold "yes"
  // gives false and a null xPct gives 50. A number out of range is moved to the limit instead, so
  // size 3 becomes 7.
  added.push_back({{"text", "C"}, {"panelIndex", "2"}, {"size", 3}, {"color", "red"}, {"bold", "yes"},
                   {"rotate", 0}, {"xPct", nullptr}, {"id", "  "}});
  const TextSettings settings = normaliseTextSettings(ordered{{"added", added}});
  // ASSERT stops the test here on a wrong count, since the checks below index up to element 2.
  ASSERT_EQ(settings.added.size(), 3u);

  const AddedLabel& first = settings.added[0];
  EXPECT_EQ(first.id, "lbl-1");
  EXPECT_EQ(first.text, "first");
  EXPECT_EQ(first.panelIndex, 0);
  EXPECT_EQ(first.xPct, 50);
  EXPECT_EQ(first.yPct, 12);
  EXPECT_EQ(first.size, 12);
  EXPECT_EQ(first.color, "#1e293b");
  EXPECT_FALSE(first.bold);
  EXPECT_EQ(first.rotate, 0);

  const AddedLabel& b = settings.added[1];
  EXPECT_EQ(b.id, "my-label-with-a-rather-long-iden");  // 32 units
  EXPECT_EQ(b.panelIndex, 64);
  EXPECT_DOUBLE_EQ(b.xPct, 33.4);
  EXPECT_EQ(b.yPct, 0);
  EXPECT_EQ(b.size, 13);
  // Trimmed, but the case of the hex digits stays as the user typed it.
  EXPECT_EQ(b.color, "#A1b2C3");
  EXPECT_TRUE(b.bold);
  EXPECT_EQ(b.rotate, -90);

  const AddedLabel& c = settings.added[2];
  EXPECT_EQ(c.id, "lbl-5");  // skipped entries still count toward the position
  EXPECT_EQ(c.panelIndex, 0);
  EXPECT_EQ(c.size, 7);
  EXPECT_EQ(c.color, "#1e293b");
  EXPECT_FALSE(c.bold);
  EXPECT_EQ(c.xPct, 50);

  ordered many = ordered::array();
  for (int i = 0; i < 130; ++i) many.push_back({{"text", "t" + std::to_string(i)}});
  EXPECT_EQ(normaliseTextSettings(ordered{{"added", many}}).added.size(), 100u);
}

TEST(TextSettings, LanguageDefaultsAndStoredForm) {
  EXPECT_EQ(normaliseTextSettings(ordered{{"lang", "en"}}).lang, Language::En);
  // The language code is matched with its case, so "EN" falls back to Chinese.
  EXPECT_EQ(normaliseTextSettings(ordered{{"lang", "EN"}}).lang, Language::Zh);
  // Input that is a bare string and not an object yields the defaults.
  EXPECT_EQ(normaliseTextSettings(ordered("en")).lang, Language::Zh);
  // An unknown language and a blank rename both vanish in normalisation, which leaves settings
  // equal to the default.
  EXPECT_TRUE(isDefaultTextSettings(normaliseTextSettings(ordered{{"lang", "fr"}, {"relabel", {{"a", " "}}}})));
  EXPECT_FALSE(isDefaultTextSettings(normaliseTextSettings(ordered{{"lang", "en"}})));

  // "b" stands before "a" so that the dump below shows input order, not key order.
  const ordered input = {{"lang", "en"},
                         {"relabel", {{"b", "B"}, {"a", "A"}}},
                         {"added", {{{"text", "x"}, {"rotate", 15}}}}};
  // Compares the exact text, so key order and number format count too. "hidden" is absent because
  // it is empty, and "bold" because it is false.
  EXPECT_EQ(textSettingsJson(normaliseTextSettings(input)).dump(),
            R"({"lang":"en","relabel":{"b":"B","a":"A"},"added":[{"id":"lbl-1","text":"x","panelIndex":0,)"
            R"("xPct":50.0,"yPct":12.0,"size":12.0,"color":"#1e293b","rotate":15.0}]})");
  // The stored form reads back to the same settings.
  const TextSettings once = normaliseTextSettings(input);
  EXPECT_EQ(normaliseTextSettings(textSettingsJson(once)), once);
}

// Each row lists override, thread name, stored setting and environment, in that order. An override
// of "fr" decides nothing, so that row goes on to the environment's "en".
TEST(UiLanguage, FirstSourceThatDecidesWins) {
  struct Case {
    UiLanguageSources sources;
    Language expected;
  };
  const Case cases[] = {
      {{}, Language::Zh},
      {{std::nullopt, "tsy-engine-en", std::nullopt, std::nullopt}, Language::En},
      {{"zh", "tsy-engine-en", "en", "en"}, Language::Zh},
      {{"fr", "tsy-engine", std::nullopt, "en"}, Language::En},
      {{std::nullopt, "tsy-engine", "en", std::nullopt}, Language::En},
      {{std::nullopt, "tsy-engine-EN", "zh", "EN"}, Language::Zh},
      {{"en", "", std::nullopt, std::nullopt}, Language::En},
  };
  for (const Case& c : cases) EXPECT_EQ(engineDefaultLanguage(c.sources), c.expected) << c.sources.threadName;
}

}  // namespace
}  // namespace tsy
