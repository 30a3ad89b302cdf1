/*
 * Checks the way from raw cell texts to typed observations, issues and data kind on small tables
 * written out in the tests. Rows usually go through ingestRows, which wraps them as one sheet and
 * leaves header detection on; the sheet index test calls ingest itself. Results are read back
 * through helpers that pick issues by code and usable values by group. Cell references count sheet
 * rows from 1, so under a header the first data cell is A2. The Chinese messages are compared word
 * for word, so a change to their wording must be made here too.
 */
#include "measured/ingest/ingest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "measured/ingest/sheet_profile.h"

namespace tsy::measured {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Sheet sheetOf(Rows rows) { return Sheet{"数据", std::move(rows), {}, std::nullopt}; }

// Passes no IngestOptions, so the header is detected and a long layout without a numeric column
// may fall back to wide.
IngestResult ingestRows(Rows rows, ColumnMapping mapping = {}, VariableSettings variable = {}) {
  return ingestSheet(sheetOf(std::move(rows)), {"数据"}, mapping, variable);
}

// Keeps the order of r.issues, so the expected lists below also check the order within one code.
std::vector<std::string> messagesWithCode(const IngestResult& r, std::string_view code) {
  std::vector<std::string> out;
  for (const Issue& i : r.issues) {
    if (i.code == code) out.push_back(i.message);
  }
  return out;
}

// The pointer leads into r.issues, so the result must outlive it and must not be a temporary. It
// is null when no issue has the code.
const Issue* findIssue(const IngestResult& r, std::string_view code) {
  const auto it = std::find_if(r.issues.begin(), r.issues.end(), [&](const Issue& i) { return i.code == code; });
  return it == r.issues.end() ? nullptr : &*it;
}

// Reads o.value without a check of its own: an observation in state ok must hold a number.
std::vector<double> usableValues(const IngestResult& r, std::string_view group) {
  std::vector<double> out;
  for (const Observation& o : r.observations) {
    if (o.group == group && o.state == ObservationState::ok) out.push_back(*o.value);
  }
  return out;
}

// The last bracket pair is taken, so "a (b) (c)" keeps "(b)" in its name. The header stays whole
// when the name or the unit would be empty, when the brackets do not match, or when the unit is
// too long: sixteen digits pass, seventeen do not.
TEST(SplitHeaderUnit, TakesABracketedUnitAtTheEnd) {
  struct Case {
    const char* header;
    const char* name;
    const char* unit;
  };
  const Case cases[] = {
      {"体重 (g)", "体重", "g"},
      {"浓度（ng/mL）", "浓度", "ng/mL"},
      {"OD[450 nm]", "OD", "450 nm"},
      {"a (b) (c)", "a (b)", "c"},
      {"(mg)", "(mg)", ""},
      {"x ()", "x ()", ""},
      {"长度 (12345678901234567)", "长度 (12345678901234567)", ""},
      {"长度 (1234567890123456)", "长度", "1234567890123456"},
      {"剂量 (mg]", "剂量 (mg]", ""},
  };
  for (const Case& c : cases) {
    const HeaderParts parts = splitHeaderUnit(c.header);
    EXPECT_EQ(parts.name, c.name) << c.header;
    EXPECT_EQ(parts.unit, c.unit) << c.header;
  }
}

TEST(Ingest, TwoColumnsWithTextHeaderReadWide) {
  const IngestResult r = ingestRows({{"对照", "处理"}, {"1.2", "2.5"}, {"1.4", ""}, {"", "2.9"}, {"1.1", "3.1"}});
  EXPECT_EQ(r.layout, "wide");
  EXPECT_EQ(r.groups, (std::vector<std::string>{"对照", "处理"}));
  EXPECT_EQ(usableValues(r, "对照"), (std::vector<double>{1.2, 1.4, 1.1}));
  EXPECT_EQ(usableValues(r, "处理"), (std::vector<double>{2.5, 2.9, 3.1}));
  // Empty cells above a column's last value are read as missing observations.
  ASSERT_EQ(r.observations.size(), 8u);
  // Observations run down one column before the next starts: A2 to A5, then B2 to B5. Index 2 is
  // therefore the empty cell A4.
  EXPECT_EQ(r.observations[2].ref, "A4");
  EXPECT_EQ(r.observations[2].state, ObservationState::missing);
  EXPECT_EQ(messagesWithCode(r, "missing"), (std::vector<std::string>{"A4：缺失", "B3：缺失"}));
  EXPECT_EQ(r.decimals, 1);
  EXPECT_EQ(r.type, "positive");
}

// Three labels that each occur twice mark the first column as groups; two columns alone would not
// decide it, as the wide test above shows.
TEST(Ingest, AGroupColumnOfRepeatedLabelsReadsLong) {
  const IngestResult r = ingestRows({{"组", "值"}, {"A", "1.5"}, {"B", "2.5"}, {"C", "3.5"}, {"A", "1.7"}, {"B", "2.7"}, {"C", "3.7"}});
  EXPECT_EQ(r.layout, "long");
  EXPECT_EQ(r.groups, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(r.mapping.groupColumn, 0);
  EXPECT_EQ(r.mapping.valueColumn, 1);
  EXPECT_EQ(r.valueName, "值");
  EXPECT_EQ(usableValues(r, "B"), (std::vector<double>{2.5, 2.7}));
}

// The first row is as numeric as the rest, so it counts as data: the references start at A1 and
// the groups get numbered names.
TEST(Ingest, WithoutHeaderColumnsAreNumbered) {
  const IngestResult r = ingestRows({{"1", "4"}, {"2", "5"}, {"3", "6"}});
  EXPECT_EQ(r.layout, "wide");
  EXPECT_EQ(r.groups, (std::vector<std::string>{"第 1 列", "第 2 列"}));
  EXPECT_EQ(r.observations.front().ref, "A1");
}

// Three columns before the values hold numbers or ids, so taking the first numeric column as the
// value would pick "No." instead of the weights.
TEST(Ingest, LongLayoutSkipsIndexColumnsAndReadsIdsAndUnits) {
  const IngestResult r = ingestRows({{"No.", "顺位", "小鼠编号", "处理组", "体重 (g)"},
                                     {"1", "1", "m1", "对照", "20.5"},
                                     {"2", "2", "m2", "对照", "21.5"},
                                     {"3", "3", "m3", "给药", "18.25"},
                                     {"4", "4", "m4", "给药", "19.0"}});
  EXPECT_EQ(r.layout, "long");
  EXPECT_EQ(r.mapping.groupColumn, 3);
  EXPECT_EQ(r.mapping.idColumn, 2);
  EXPECT_EQ(r.mapping.valueColumn, 4);  // "No." by its header, 顺位 because it counts 1, 2, 3, …
  // The header "体重 (g)" is split: the name loses its bracket and the unit fills r.unit.
  EXPECT_EQ(r.valueName, "体重");
  EXPECT_EQ(r.unit, "g");
  EXPECT_EQ(r.units, (std::vector<std::string>{"g"}));
  EXPECT_TRUE(r.hasIds);
  EXPECT_FALSE(r.hasDenominator);
  EXPECT_EQ(r.observations[2].id, "m3");
  EXPECT_EQ(r.observations[2].ref, "E4");
  // The longest fraction sets the count: 18.25 has two decimals, the other values one.
  EXPECT_EQ(r.decimals, 2);
}

// Both numeric columns could serve as values; the mapping settles that column 2 holds them and
// column 1 the denominators.
TEST(Ingest, MappedColumnsWinAndDenominatorsAreRead) {
  ColumnMapping mapping;
  mapping.layout = "long";
  mapping.groupColumn = 0;
  mapping.valueColumn = 2;
  mapping.denominatorColumn = 1;
  const IngestResult r = ingestRows(
      {{"组", "总数", "阳性"}, {"A", "50", "12"}, {"A", "40", "9"}, {"B", "x", "20"}, {"B", "45", "22"}}, mapping);
  EXPECT_EQ(r.mapping.valueColumn, 2);
  EXPECT_EQ(r.mapping.denominatorColumn, 1);
  EXPECT_TRUE(r.hasDenominator);
  EXPECT_EQ(r.observations[0].denominator, 50.0);
  // The "x" in row 4 leaves the denominator unset, but the observation stays in the list at its
  // place.
  EXPECT_EQ(r.observations[2].denominator, std::nullopt);
}

// Neither column holds a number, so a long reading would have no value column. r.layout tells what
// was done, r.mapping.layout what was asked for.
TEST(Ingest, RequestedLongWithoutNumbersFallsBackToWide) {
  ColumnMapping mapping;
  mapping.layout = "long";
  const IngestResult r = ingestRows({{"组", "备注"}, {"A", "好"}, {"A", "坏"}}, mapping);
  EXPECT_EQ(r.layout, "wide");
  EXPECT_EQ(r.mapping.layout, "long");  // the request stays as made
}

// One table with a different problem in nearly every row. The last row is empty in both cells and
// raises no issue: the missing list names B7 alone. The value 2.0 in B5 has no group, so A and B
// are left with one usable value each, 1.5 and 2.5.
TEST(Ingest, CellIssuesCarryTheirTexts) {
  const IngestResult r = ingestRows({{"组", "值"},
                                     {"A", "1.5"},
                                     {"A", "<0.05"},
                                     {"A", "n.d."},
                                     {"", "2.0"},
                                     {"B", "abc"},
                                     {"B", ""},
                                     {"B", "2.5"},
                                     {"", ""}});
  ASSERT_EQ(r.layout, "long");
  EXPECT_EQ(messagesWithCode(r, "nondetect"),
            (std::vector<std::string>{"B3「<0.05」：未检出（检出限 0.05）。不是一个数，不参与统计；可以加「未检出代入」处理",
                                      "B4「n.d.」：未检出。不是一个数，不参与统计；可以加「未检出代入」处理"}));
  EXPECT_EQ(messagesWithCode(r, "groups"), (std::vector<std::string>{"A5：这一行没有分组，B5 的值不参与分析"}));
  EXPECT_EQ(messagesWithCode(r, "nonnumeric"),
            (std::vector<std::string>{"B6「abc」：不是数值，不参与分析。如是录入错误，请在原文件里更正后重新导入"}));
  EXPECT_EQ(messagesWithCode(r, "missing"), (std::vector<std::string>{"B7：缺失"}));
  EXPECT_EQ(messagesWithCode(r, "small-n"),
            (std::vector<std::string>{"「A」只有 1 个可用的值，多数检验没有把握", "「B」只有 1 个可用的值，多数检验没有把握"}));
  EXPECT_EQ(r.observations[1].state, ObservationState::nondetect);
  // The limit comes from the text "<0.05"; "n.d." names none, and its message leaves the limit
  // out.
  EXPECT_EQ(r.observations[1].lod, 0.05);
  // The reference points to the empty group cell A5, not to the value B5 that is lost with it.
  EXPECT_EQ(findIssue(r, "groups")->ref, "A5");
  EXPECT_EQ(findIssue(r, "nonnumeric")->ref, "B6");
  // Errors first, then warnings, then infos; within a level in the order found.
  std::vector<std::string> codes;
  for (const Issue& i : r.issues) codes.push_back(i.code);
  // The groups error from row 5 stands before the nondetect from row 3, so the level outranks the
  // position in the sheet.
  EXPECT_EQ(codes, (std::vector<std::string>{"groups", "nonnumeric", "nondetect", "nondetect", "missing", "small-n",
                                             "small-n"}));
}

// One cell of four in the third column is a number, too few for a group. The column is left out
// with a warning at its header cell rather than dropped silently.
TEST(Ingest, WideWarnsAboutMostlyTextColumns) {
  const IngestResult r =
      ingestRows({{"对照", "处理", "备注"}, {"1", "2", "好"}, {"2", "3", "3"}, {"3", "4", "坏"}, {"4", "5", "差"}});
  EXPECT_EQ(r.layout, "wide");
  EXPECT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(messagesWithCode(r, "layout"), (std::vector<std::string>{"C1 这一列多数不是数值，没有当作一组数据读入"}));
  EXPECT_EQ(findIssue(r, "layout")->ref, "C1");
  EXPECT_EQ(findIssue(r, "layout")->level, IssueLevel::warning);
}

TEST(Ingest, MoreThanTwelveGroupsKeepsTheFirstTwelve) {
  Rows rows(5);
  for (int c = 0; c < 13; ++c) {
    rows[0].push_back("G" + std::to_string(c + 1));
    for (int r = 1; r < 5; ++r) rows[r].push_back(std::to_string(c * 10 + r));
  }
  rows[2][12] = "abc";  // a cell of the dropped group raises no issue of its own
  const IngestResult r = ingestRows(rows);
  ASSERT_EQ(r.groups.size(), 12u);
  EXPECT_EQ(r.groups.back(), "G12");
  // Twelve groups of four values each give 48; the thirteenth adds none.
  EXPECT_EQ(r.observations.size(), 48u);
  EXPECT_EQ(messagesWithCode(r, "groups"), (std::vector<std::string>{"读到 13 个分组，超过 12 个。请检查列映射，或把表拆开"}));
  EXPECT_TRUE(messagesWithCode(r, "nonnumeric").empty());

  // Long tables count every further group name once.
  Rows long_ = {{"组", "值"}};
  // Fifteen names with three rows each. The three names past the twelfth occur nine times in all,
  // yet the message must say 15, not 21.
  for (int g = 0; g < 15; ++g) {
    for (int k = 0; k < 3; ++k) long_.push_back({"g" + std::to_string(g), std::to_string(k + 0.5)});
  }
  const IngestResult l = ingestRows(long_);
  EXPECT_EQ(l.layout, "long");
  EXPECT_EQ(l.groups.size(), 12u);
  EXPECT_EQ(messagesWithCode(l, "groups"), (std::vector<std::string>{"读到 15 个分组，超过 12 个。请检查列映射，或把表拆开"}));
}

// "NA" and the empty cell leave no number at all, so the kind comes from the rule for an empty
// list in suggestKind.
TEST(Ingest, NothingToReadIsALayoutError) {
  const IngestResult r = ingestRows({{"对照", "处理"}, {"NA", ""}});
  EXPECT_TRUE(r.groups.empty());
  EXPECT_EQ(messagesWithCode(r, "layout"), (std::vector<std::string>{"没有读到任何一组数值。请检查列映射"}));
  EXPECT_EQ(r.type, "continuous");
  EXPECT_EQ(r.suggestion.reason, "没有数值，按一般连续量处理");
}

TEST(Ingest, TruncatedSheetNamesTheCutRowsAndColumns) {
  Sheet sheet = sheetOf({{"对照"}, {"1"}, {"2"}, {"3"}});
  // The four numbers are rows read, rows in total, columns read and columns in total. Column 400
  // is OJ (15 × 26 + 10) and column 420 is PD (16 × 26 + 4), hence the letters in the message.
  sheet.truncated = Truncation{20000, 25000, 400, 420};
  const IngestResult r = ingestSheet(sheet, {"数据"}, {}, {});
  ASSERT_FALSE(r.issues.empty());
  EXPECT_EQ(r.issues.front().level, IssueLevel::warning);
  EXPECT_EQ(r.issues.front().message,
            "工作表超出解析上限：行数共 25000 行，仅读取前 20000 行（第 20001–25000 行已截断）；"
            "列数共 420 列，仅读取 A–OJ 列（OK–PD 列已截断）。请拆分文件后再导入完整数据");
  // With 3 of 3 columns read nothing is cut there, so the message drops its column part.
  sheet.truncated = Truncation{20000, 25000, 3, 3};
  EXPECT_EQ(ingestSheet(sheet, {"数据"}, {}, {}).issues.front().message,
            "工作表超出解析上限：行数共 25000 行，仅读取前 20000 行（第 20001–25000 行已截断）。请拆分文件后再导入完整数据");
}

TEST(Ingest, MixedUnitsWarnWithTheSecondUnitsCells) {
  Rows rows = {{"组", "值", "单位"}};
  // The mg values fill sheet rows 2 to 16, which puts the first g value in B17.
  for (int i = 0; i < 15; ++i) rows.push_back({i % 2 ? "A" : "B", std::to_string(i + 1), "mg"});
  // Thirteen g cells are one more than the message lists: it stops at B28 and ends in "等".
  for (int i = 0; i < 13; ++i) rows.push_back({i % 2 ? "A" : "B", std::to_string(i + 1), "g"});
  const IngestResult r = ingestRows(rows);
  ASSERT_EQ(r.mapping.unitColumn, 2);
  EXPECT_EQ(r.units, (std::vector<std::string>{"mg", "g"}));
  // With two units in the column no single one can stand for the table, so the unit stays empty.
  EXPECT_EQ(r.unit, "");
  const Issue* unit = findIssue(r, "unit");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->level, IssueLevel::warning);
  EXPECT_EQ(unit->ref, "B17");
  EXPECT_EQ(unit->message,
            "出现了 2 种单位：mg（15 个值）、g（13 个值）。用了「g」的单元格："
            "B17、B18、B19、B20、B21、B22、B23、B24、B25、B26、B27、B28 等。不换算就合在一起分析是错的，请加「单位换算」处理");

  rows.resize(1 + 15 + 2);  // two g cells: listed in full, no " 等"
  // Adds a third g cell in row 19, so the full list runs from B17 to B19.
  rows.push_back({"A", "3", "g"});
  const IngestResult few = ingestRows(rows);
  EXPECT_EQ(findIssue(few, "unit")->message,
            "出现了 2 种单位：mg（15 个值）、g（3 个值）。用了「g」的单元格：B17、B18、B19。"
            "不换算就合在一起分析是错的，请加「单位换算」处理");

  VariableSettings variable;
  // A unit set by the user wins even over a column with mixed units.
  variable.unit = "μg";
  EXPECT_EQ(ingestRows(rows, {}, variable).unit, "μg");
}

TEST(Ingest, PercentCellsGiveThePercentUnitAndKind) {
  const IngestResult r = ingestRows({{"对照", "处理"}, {"12%", "40%"}, {"15%", "55%"}});
  EXPECT_EQ(r.unit, "%");
  EXPECT_EQ(r.type, "percent");
  EXPECT_EQ(r.upper, 100);
}

// Without the name these integers above 10 would be taken for a count.
TEST(Ingest, VariableNameDecidesAPercentKind) {
  VariableSettings variable;
  variable.name = "存活率";
  const IngestResult r = ingestRows({{"对照", "处理"}, {"12", "55"}, {"14", "60"}}, {}, variable);
  EXPECT_EQ(r.type, "percent");
  EXPECT_EQ(r.suggestion.reason, "数值都在 0–100 之间，且名称或单位表明是比例");
}

// Ids are compared within one group: m1 in B4 does not add to the three in A.
TEST(Ingest, DuplicateIdsWithinAGroupWarn) {
  const IngestResult r = ingestRows({{"组", "样本ID", "值"},
                                     {"A", "m1", "1"},
                                     {"A", "m2", "2"},
                                     {"B", "m1", "3"},
                                     {"A", "m1", "4"},
                                     {"A", "m1", "5"}});
  EXPECT_EQ(messagesWithCode(r, "duplicate-id"),
            (std::vector<std::string>{"样本「m1」在「A」里出现了 3 次（C2、C5、C6）。如果是技术重复，请加「技术重复汇总」处理；"
                                      "否则它们会被当成独立样本"}));
  // The reference is the first repeat, C5, not the first use in C2.
  EXPECT_EQ(findIssue(r, "duplicate-id")->ref, "C5");
}

TEST(Ingest, RangeCheckRejectsValuesOutsideTheKind) {
  struct Case {
    const char* type;
    double lower;
    double upper;
    const char* bad;
    const char* reason;
  };
  // Fractional bounds of a score move inward to whole numbers: an upper bound of 4.5 is reported
  // as 4, a lower bound of 0.5 as 1.
  const Case cases[] = {
      {"positive", 0, 100, "0", "必须大于 0（正值连续量）"},
      {"continuous", 0, 100, "2000000", "绝对值超过了 1000000，这个工具不处理这么大的数"},
      {"count", 0, 100, "2.5", "必须是整数（计数）"},
      {"count", 0, 100, "-1", "不能小于下限 0"},
      {"score", 0, 4.5, "5", "不能大于上限 4"},
      {"score", 0.5, 4, "0", "不能小于下限 1"},
      {"score", 0, 4, "1.5", "必须是整数（有界评分）"},
      {"percent", 0, 100, "-5", "不能小于下限 0"},
      {"percent", 0, 100, "120", "不能大于上限 100"},
  };
  for (const Case& c : cases) {
    VariableSettings variable;
    variable.type = c.type;
    variable.lower = c.lower;
    variable.upper = c.upper;
    const IngestResult r = ingestRows({{"值"}, {"1.25"}, {"2.50"}, {c.bad}, {"3"}}, {}, variable);
    EXPECT_EQ(r.type, c.type);
    std::vector<std::string> errors = messagesWithCode(r, "range");
    // 1.25 and 2.50 fail the integer kinds too; the case's cell is A4.
    std::erase_if(errors, [](const std::string& m) { return !m.starts_with("A4"); });
    EXPECT_EQ(errors, (std::vector<std::string>{std::string("A4「") + c.bad + "」：" + c.reason +
                                                "。这个值不参与分析；数值若无误，请改变量的类型或区间"}))
        << c.type << " " << c.bad;
    // Data starts in A2, so index 2 is the case's cell A4. It stays in the list as invalid.
    EXPECT_EQ(r.observations[2].state, ObservationState::invalid);
  }
}

// 0.01 is the smallest positive number that two decimals can show, and it must stay usable while 0
// is refused.
TEST(Ingest, PositiveTableWithTwoDecimalsKeepsItsSmallestStep) {
  VariableSettings variable;
  variable.type = "positive";
  const IngestResult r = ingestRows({{"值"}, {"0.01"}, {"2.50"}, {"0"}}, {}, variable);
  EXPECT_EQ(r.decimals, 2);
  EXPECT_EQ(usableValues(r, "值"), (std::vector<double>{0.01, 2.5}));
  EXPECT_EQ(messagesWithCode(r, "range"),
            (std::vector<std::string>{"A4「0」：必须大于 0（正值连续量）。这个值不参与分析；数值若无误，请改变量的类型或区间"}));
}

TEST(Ingest, UserKindKeepsItsBoundsAndWidensAnEmptyInterval) {
  VariableSettings variable;
  variable.type = "percent";
  variable.lower = 5;
  variable.upper = 2;
  const IngestResult r = ingestRows({{"值"}, {"5"}}, {}, variable);
  EXPECT_EQ(r.lower, 5);
  // The upper bound 2 lies below the lower bound 5, so it is moved to just above 5; the lower
  // bound is kept.
  EXPECT_EQ(r.upper, 5 + 1e-9);
  EXPECT_EQ(r.suggestion.type, "score");  // the suggestion is still offered
}

// Nine decimals are written in the cell, but the reported count is capped.
TEST(Ingest, DecimalsStopAtSix) {
  EXPECT_EQ(ingestRows({{"值"}, {"0.123456789"}, {"1"}}).decimals, 6);
}

TEST(Ingest, SheetIndexIsClampedIntoTheFile) {
  TableFile file;
  file.sheets = {sheetOf({{"甲"}, {"1"}}), sheetOf({{"乙"}, {"2"}})};
  file.sheets[1].name = "第二页";
  ColumnMapping mapping;
  mapping.sheet = 7;
  const IngestResult r = ingest(file, mapping, {});
  // Index 7 becomes 1, the last of two sheets, and the result's mapping holds the clamped index.
  EXPECT_EQ(r.mapping.sheet, 1);
  EXPECT_EQ(r.sheet, "第二页");
  EXPECT_EQ(r.sheets, (std::vector<std::string>{"数据", "第二页"}));
  EXPECT_EQ(r.groups, (std::vector<std::string>{"乙"}));
  // The same index on a file without sheets gives a result with no groups.
  EXPECT_EQ(ingest(TableFile{}, mapping, {}).groups.size(), 0u);
}

}  // namespace
}  // namespace tsy::measured
