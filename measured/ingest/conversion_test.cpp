/*
 * Checks the conversion of instrument tables from recognition to ingestion. Two small sheets, one
 * of Cq values and one of flux rates, feed most tests: derivable must recognise them, convert must
 * produce the expected sheet, derivation table and notes, and ingestConversion must read the
 * result as a long table. The inputs are chosen so that expected values can be worked out by hand.
 * Several tests address rows by position, so the order of the rows in both sheets matters.
 */
#include "measured/ingest/conversion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/failure.h"

namespace tsy::measured {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Sheet sheetOf(Rows rows) { return Sheet{"数据", std::move(rows), {}, std::nullopt}; }

// Cq rows: sample, group, gene, Cq. Means are exact in binary so ΔCq values are exact.
Sheet qpcrSheet() {
  // The header is sheet row 1, so the two IL6 wells of T1 land in rows 11 and 12, which a test
  // below expects as "D11、D12". Inserting a well above them shifts those references.
  Rows rows = {{"Sample Name", "Group", "Target Name", "Cq"}};
  const auto wells = [&](const char* sample, const char* group, const char* gene, std::vector<const char*> cqs) {
    for (const char* cq : cqs) rows.push_back({sample, group, gene, cq});
  };
  wells("C1", "Ctrl", "IL6", {"25.0", "25.25"});
  wells("C1", "Ctrl", "GAPDH", {"18.0", "18.25"});
  // TNF exists for C1 only. It gives the sheet a third gene, so that choosing a reference and a
  // target is a real choice.
  wells("C1", "Ctrl", "TNF", {"30.0"});
  wells("C2", "Ctrl", "IL6", {"26.0", "26.25"});
  wells("C2", "Ctrl", "GAPDH", {"18.0", "18.25"});
  wells("T1", "LPS", "IL6", {"24.0", "24.25"});  // ΔCq 6
  wells("T1", "LPS", "GAPDH", {"18.0", "18.25"});
  // One unreadable replicate withholds the whole sample: T2 must get no ΔCq, not one computed from
  // the remaining 24.0.
  wells("T2", "LPS", "IL6", {"24.0", "Undetermined"});
  wells("T2", "LPS", "GAPDH", {"18.0", "18.25"});
  wells("T3", "LPS", "IL6", {"24.0", "25.0"});  // replicate SD 0.71, ΔCq 6.5
  wells("T3", "LPS", "GAPDH", {"18.0", "18.0"});
  // T4 has no GAPDH well, so there is nothing to subtract and its value must stay empty.
  wells("T4", "LPS", "IL6", {"24.0"});
  rows.push_back({"", "LPS", "IL6", "20.0"});  // no sample: ignored
  return sheetOf(rows);
}

// Reference and target keep their defaults, which leaves the choice to the conversion.
DeriveSettings qpcrSettings(std::string quantity = "fold") {
  DeriveSettings s;
  s.kind = "qpcr";
  s.quantity = std::move(quantity);
  return s;
}

TEST(Derivable, OffersAQpcrConversionForACqTable) {
  const std::optional<ConversionOffer> offer = derivable(qpcrSheet());
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->kind, "qpcr");
  // Genes come in order of first appearance, with the housekeeping gene among them: the offer does
  // not decide which one is the reference.
  EXPECT_EQ(offer->genes, (std::vector<std::string>{"IL6", "GAPDH", "TNF"}));
  EXPECT_EQ(offer->groups, (std::vector<std::string>{"Ctrl", "LPS"}));
}

TEST(Derivable, RecognisesHeadersAndRefusesIncompleteTables) {
  struct Case {
    Rows rows;
    const char* kind;  // nullptr: no offer
  };
  // The first two cases cover Chinese headers and the lowering of "CT MEAN". The refused ones each
  // lack one thing: a second gene, a recognised Cq header, the group column, or any row at all.
  const Case cases[] = {
      {{{"样品", "分组", "基因", "Ct 值"}, {"a", "x", "g1", "20"}, {"a", "x", "g2", "21"}}, "qpcr"},
      {{{"样本", "处理", "引物", "CT MEAN"}, {"a", "x", "g1", "20"}, {"a", "x", "g2", "21"}}, "qpcr"},
      {{{"样品", "分组", "基因", "Cq"}, {"a", "x", "g1", "20"}, {"b", "x", "g1", "21"}}, nullptr},  // one gene
      {{{"样品", "分组", "基因", "Cqs"}, {"a", "x", "g1", "20"}, {"a", "x", "g2", "21"}}, nullptr},
      {{{"样品", "基因", "Cq"}, {"a", "g1", "20"}, {"a", "g2", "21"}}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    const auto offer = derivable(sheetOf(c.rows));
    // The message names the last header of the failing case; the empty table has no header to
    // name.
    EXPECT_EQ(offer.has_value(), c.kind != nullptr) << (c.rows.empty() ? "" : c.rows[0].back());
    if (offer && c.kind) {
      EXPECT_EQ(offer->kind, c.kind);
    }
  }
}

TEST(QpcrConversion, PicksAHousekeepingReferenceAndTheFirstOtherTarget) {
  const Conversion c = convert(qpcrSheet(), qpcrSettings(), "Ctrl");
  // GAPDH is picked although IL6 comes first in the sheet; the target is then the first gene that
  // is not the reference.
  EXPECT_EQ(c.applied.reference, "GAPDH");
  EXPECT_EQ(c.applied.target, "IL6");

  DeriveSettings chosen = qpcrSettings();
  chosen.reference = "TNF";
  chosen.target = "TNF";  // the reference cannot be the target
  const Conversion d = convert(qpcrSheet(), chosen, "Ctrl");
  EXPECT_EQ(d.applied.reference, "TNF");
  EXPECT_EQ(d.applied.target, "IL6");
}

TEST(QpcrConversion, ComputesRelativeExpressionByDeltaDeltaCq) {
  const Conversion c = convert(qpcrSheet(), qpcrSettings(), "Ctrl");
  // Control ΔCq 7 and 8, mean 7.5: 2^0.5, 2^-0.5, and 2^1.5 and 2^1 for T1 and T3.
  EXPECT_EQ(c.sheet.name, "换算结果");
  // T2 and T4 keep their rows with an empty value, so a sample that could not be computed stays
  // visible as missing. Values are text with at most 12 significant digits.
  EXPECT_EQ(c.sheet.cells, (Rows{{"分组", "样品", "相对表达量"},
                                 {"Ctrl", "C1", "1.41421356237"},
                                 {"Ctrl", "C2", "0.707106781187"},
                                 {"LPS", "T1", "2.82842712475"},
                                 {"LPS", "T2", ""},
                                 {"LPS", "T3", "2"},
                                 {"LPS", "T4", ""}}));
  EXPECT_EQ(c.table.id, "derivation");
  EXPECT_EQ(c.table.title, "换算过程");
  ASSERT_EQ(c.table.rows.size(), 6u);
  const nlohmann::json& t1 = c.table.rows[2];
  // T1 traced: 24.125 - 18.125 = 6, and 6 - 7.5 = -1.5, the control mean being 7.5.
  EXPECT_EQ(t1["targetMean"], 24.125);
  EXPECT_EQ(t1["targetWells"], 2);
  EXPECT_EQ(t1["targetCells"], "D11、D12");
  EXPECT_EQ(t1["referenceMean"], 18.125);
  EXPECT_EQ(t1["dcq"], 6.0);
  EXPECT_EQ(t1["ddcq"], -1.5);
  // The table holds the unrounded number, unlike the sheet. EXPECT_EQ compares doubles exactly, so
  // the expected value is written as an exponential; another way of computing 2^1.5 might differ
  // in the last bit.
  EXPECT_EQ(t1["fold"], std::exp(1.5 * std::log(2.0)));
  EXPECT_EQ(t1["remark"], "");
  EXPECT_EQ(c.table.rows[3]["remark"], "IL6 有 1 个孔未测出 Cq");
  EXPECT_TRUE(c.table.rows[3]["dcq"].is_null());
  // 24.0 and 25.0 have a standard deviation of 0.71, above 0.3, whereas pairs 0.25 apart have
  // 0.18. The remark is only a warning: ΔCq is still 24.5 - 18 = 6.5.
  EXPECT_EQ(c.table.rows[4]["remark"], "复孔标准差超过 0.3");
  EXPECT_EQ(c.table.rows[4]["dcq"], 6.5);
  EXPECT_EQ(c.table.rows[5]["remark"], "没有 GAPDH 的孔");
  std::vector<std::string> keys;
  for (const TableColumn& col : c.table.columns) keys.push_back(col.key + ":" + col.label);
  EXPECT_EQ(keys, (std::vector<std::string>{"group:分组", "sample:样品", "targetMean:IL6 Cq 均值", "targetWells:IL6 孔数",
                                            "targetCells:IL6 单元格", "referenceMean:GAPDH Cq 均值",
                                            "referenceWells:GAPDH 孔数", "dcq:ΔCq", "ddcq:ΔΔCq", "fold:2^−ΔΔCq",
                                            "remark:备注"}));
  EXPECT_EQ(c.table.columns[9].digits, 4);
  EXPECT_EQ(c.notes, (std::vector<std::string>{"有 1 个样品的复孔标准差超过 0.3，数值照常算出，建议核对原始孔"}));
  EXPECT_EQ(c.valueName, "IL6 相对表达量");
  EXPECT_EQ(c.summary, "IL6 的相对表达量按 2^−ΔΔCq 计算（内参 GAPDH，对照组 Ctrl）");
  EXPECT_EQ(c.decimals, 4);
  EXPECT_EQ(c.unit, "");
  ASSERT_TRUE(c.table.note);
  EXPECT_NE(c.table.note->find("100 %"), std::string::npos);
  EXPECT_NE(c.table.note->find("对照组「Ctrl」"), std::string::npos);
}

TEST(QpcrConversion, DeltaCqNeedsNoControl) {
  const Conversion c = convert(qpcrSheet(), qpcrSettings("dcq"), "Ctrl");
  EXPECT_EQ(c.sheet.cells[0][2], "ΔCq");
  // C1 gives 25.125 - 18.125 = 7. The summary names no control group, although one was passed,
  // because plain ΔCq does not use it.
  EXPECT_EQ(c.sheet.cells[1][2], "7");
  EXPECT_EQ(c.sheet.cells[5][2], "6.5");
  EXPECT_EQ(c.valueName, "IL6 ΔCq");
  EXPECT_EQ(c.summary, "IL6 的 ΔCq（内参 GAPDH）");
}

TEST(QpcrConversion, ControlGroupFallsBackToTheFirstAndNeedsAValue) {
  EXPECT_EQ(convert(qpcrSheet(), qpcrSettings(), "不存在").controlGroup, "Ctrl");

  Sheet sheet = qpcrSheet();
  for (auto& row : sheet.cells) {
    // Without reference wells neither control sample has a ΔCq, so there is no control mean. T1
    // and T3 still have their own ΔCq, yet every relative value must come out empty.
    if (row[1] == "Ctrl" && row[2] == "GAPDH") row[3] = "Undetermined";
  }
  const Conversion c = convert(sheet, qpcrSettings(), "Ctrl");
  EXPECT_EQ(c.notes.front(), "对照组「Ctrl」没有可用的 ΔCq，算不出相对表达量");
  for (std::size_t r = 1; r < c.sheet.cells.size(); ++r) EXPECT_EQ(c.sheet.cells[r][2], "");
}

// Measurement, Well, Group, OCR, ECAR: two wells of 12 points and a background well.
Sheet fluxSheet() {
  // Four phases of three points each. The points within a phase differ, so the metrics show which
  // point was taken: 104 is the last of the first phase, 210 the highest of the third and 18 the
  // lowest of the fourth.
  const double ocr[12] = {100, 102, 104, 40, 38, 36, 200, 210, 205, 20, 18, 22};
  const double ecar[12] = {30, 31, 32, 50, 55, 52, 70, 72, 71, 10, 9, 11};
  Rows rows = {{"Measurement", "Well", "Group", "OCR (pmol/min)", "ECAR (mpH/min)"}};
  for (int m = 0; m < 12; ++m) {
    rows.push_back({std::to_string(m + 1), "A1", "Ctrl", std::to_string(ocr[m]), std::to_string(ecar[m])});
    // B1 has half the OCR of A1 and twice its ECAR, so its expected metrics follow by scaling: a
    // basal value of 86 becomes 43.
    rows.push_back({std::to_string(m + 1), "B1", "Drug", std::to_string(ocr[m] / 2), std::to_string(ecar[m] * 2)});
    rows.push_back({std::to_string(m + 1), "A12", "Background", "1", "1"});
  }
  return sheetOf(rows);
}

DeriveSettings fluxSettings(int perPhase, std::string assay = "mito", std::string metric = "") {
  DeriveSettings s;
  s.kind = "flux";
  s.perPhase = perPhase;
  s.assay = std::move(assay);
  s.metric = std::move(metric);
  return s;
}

TEST(FluxConversion, OffersRatesGroupsAndMeasurements) {
  const auto offer = derivable(fluxSheet());
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->kind, "flux");
  EXPECT_EQ(offer->rates, (std::vector<std::string>{"OCR (pmol/min)", "ECAR (mpH/min)"}));
  // The background group is still offered here; its wells are left out only during the conversion.
  EXPECT_EQ(offer->groups, (std::vector<std::string>{"Ctrl", "Drug", "Background"}));
  EXPECT_EQ(offer->measurements, 12);
}

TEST(FluxConversion, MitoStressMetricsFromTwelvePoints) {
  const Conversion c = convert(fluxSheet(), fluxSettings(3), "Ctrl");
  ASSERT_EQ(c.table.rows.size(), 2u);  // the background well is left out
  const nlohmann::json& a1 = c.table.rows[0];
  EXPECT_EQ(a1["well"], "A1");
  // A1 traced: nonMito is 18, basal 104 - 18 = 86, leak 36 - 18 = 18, maximal 210 - 18 = 192, atp
  // 86 - 18 = 68 and spare 192 - 86 = 106.
  EXPECT_EQ(a1["nonMito"], 18.0);
  EXPECT_EQ(a1["basal"], 86.0);
  EXPECT_EQ(a1["leak"], 18.0);
  EXPECT_EQ(a1["maximal"], 192.0);
  EXPECT_EQ(a1["atp"], 68.0);
  EXPECT_EQ(a1["spare"], 106.0);
  EXPECT_EQ(a1["coupling"], 100.0 * 68 / 86);
  EXPECT_EQ(a1["remark"], "");
  EXPECT_EQ(c.table.rows[1]["basal"], 43.0);
  std::vector<std::string> keys;
  for (const TableColumn& col : c.table.columns) keys.push_back(col.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"well", "group", "basal", "atp", "leak", "maximal", "spare", "nonMito",
                                            "coupling", "remark"}));
  // An empty metric setting falls back to basal. The header carries the unit taken from the rate
  // column's name.
  EXPECT_EQ(c.sheet.cells, (Rows{{"分组", "孔", "基础呼吸（pmol/min）"}, {"Ctrl", "A1", "86"}, {"Drug", "B1", "43"}}));
  EXPECT_TRUE(c.notes.empty());
  EXPECT_EQ(c.valueName, "基础呼吸");
  EXPECT_EQ(c.unit, "pmol/min");
  EXPECT_EQ(c.decimals, 2);
  EXPECT_EQ(c.applied.rate, "OCR (pmol/min)");
  EXPECT_EQ(c.applied.metric, "basal");
  EXPECT_EQ(c.summary, "基础呼吸由各孔的 OCR (pmol/min) 曲线算出（线粒体压力测试，每阶段 3 次测量）");
  ASSERT_TRUE(c.table.note);
  EXPECT_TRUE(c.table.note->starts_with("速率列：OCR (pmol/min)。三次注射分别在第 3、6、9 次测量之后。"));

  // Coupling is a ratio, so its unit is % and not that of the rate column: 100 * 68 / 86, cut to
  // 12 significant digits.
  const Conversion coupling = convert(fluxSheet(), fluxSettings(3, "mito", "coupling"), "Ctrl");
  EXPECT_EQ(coupling.valueName, "偶联效率");
  EXPECT_EQ(coupling.unit, "%");
  EXPECT_EQ(coupling.sheet.cells[0][2], "偶联效率（%）");
  EXPECT_EQ(coupling.sheet.cells[1][2], "79.0697674419");
}

TEST(FluxConversion, GlycoStressUsesTheEcarColumn) {
  // A metric that the assay does not know is replaced by glycolysis instead of failing.
  const Conversion c = convert(fluxSheet(), fluxSettings(3, "glyco", "notAGlycoMetric"), "Ctrl");
  EXPECT_EQ(c.applied.rate, "ECAR (mpH/min)");
  EXPECT_EQ(c.applied.metric, "glycolysis");
  const nlohmann::json& a1 = c.table.rows[0];
  // A1 traced on ECAR: the baseline is 32, glycolysis 55 - 32 = 23, capacity 72 - 32 = 40 and
  // reserve 40 - 23 = 17.
  EXPECT_EQ(a1["nonGlyco"], 32.0);
  EXPECT_EQ(a1["glycolysis"], 23.0);
  EXPECT_EQ(a1["capacity"], 40.0);
  EXPECT_EQ(a1["reserve"], 17.0);
  EXPECT_EQ(c.unit, "mpH/min");
  EXPECT_EQ(c.summary, "糖酵解由各孔的 ECAR (mpH/min) 曲线算出（糖酵解压力测试，每阶段 3 次测量）");
}

TEST(FluxConversion, TooFewPointsPerWellLeaveEveryWellIncomplete) {
  // Four phases of 4 points need 16 measurements and the sheet has 12, so no well is computed. The
  // second note points at the setting as the likely reason.
  const Conversion c = convert(fluxSheet(), fluxSettings(4), "Ctrl");
  EXPECT_EQ(c.notes, (std::vector<std::string>{"有 2 个孔的测量点不全，没有算指标",
                                               "文件里每孔有 12 个测量点，按每阶段 4 次算应为 16 个；请核对「每个阶段的测量次数」"}));
  for (const nlohmann::json& row : c.table.rows) {
    EXPECT_EQ(row["remark"], "测量点不足 16 个或有缺失");
    EXPECT_TRUE(row["basal"].is_null());
  }
  EXPECT_EQ(c.sheet.cells[1][2], "");

  // The converted sheet stays a long table even though it holds no value.
  const IngestResult r = ingestConversion(c, {"数据"}, 0, {});
  EXPECT_EQ(r.layout, "long");
  EXPECT_EQ(r.groups, (std::vector<std::string>{"Ctrl", "Drug"}));
  EXPECT_EQ(r.observations[0].state, ObservationState::missing);
}

TEST(FluxConversion, AMissingPointMakesOneWellIncomplete) {
  Sheet sheet = fluxSheet();
  // Three rows belong to each measurement, after the header: row 1 is A1 at measurement 1 and row
  // 4 is A1 at measurement 2. Column 3 is OCR.
  sheet.cells[4][3] = "";  // A1, measurement 2
  const Conversion c = convert(sheet, fluxSettings(3), "Ctrl");
  // Only the note about the well appears: the file as a whole still has the 12 measurements that 3
  // per phase call for. B1 keeps its value.
  EXPECT_EQ(c.notes, (std::vector<std::string>{"有 1 个孔的测量点不全，没有算指标"}));
  EXPECT_EQ(c.table.rows[0]["remark"], "测量点不足 12 个或有缺失");
  EXPECT_EQ(c.table.rows[1]["basal"], 43.0);
}

TEST(Convert, FailsWithoutTheColumnsOfItsKind) {
  const Sheet plain = sheetOf({{"对照", "处理"}, {"1", "2"}});
  const auto failure = [](const Sheet& sheet, const DeriveSettings& settings) {
    try {
      convert(sheet, settings, "");
    } catch (const Failure& f) {
      // The text of the Failure is returned; if nothing was thrown the result is empty, which the
      // comparisons below report as a mismatch.
      return std::string(f.what());
    }
    return std::string();
  };
  EXPECT_EQ(failure(plain, qpcrSettings()), "没有认出 Cq 表：需要「样品」「分组」「基因」「Cq」四列");
  EXPECT_EQ(failure(fluxSheet(), qpcrSettings()), "没有认出 Cq 表：需要「样品」「分组」「基因」「Cq」四列");
  EXPECT_EQ(failure(qpcrSheet(), fluxSettings(3)),
            "没有认出能量代谢表：需要「Measurement」「Well」「Group」和 OCR / ECAR 列");
}

TEST(IngestConversion, ReadsTheDerivedSheetAsLongWithIds) {
  const Conversion c = convert(qpcrSheet(), qpcrSettings(), "Ctrl");
  const IngestResult r = ingestConversion(c, {"数据"}, 0, {});
  EXPECT_EQ(r.layout, "long");
  EXPECT_EQ(r.groups, (std::vector<std::string>{"Ctrl", "LPS"}));
  EXPECT_TRUE(r.hasIds);
  // Observations follow the rows of the converted sheet, C1, C2, T1, T2 and so on, so index 2 is
  // T1 and index 3 is T2 with its empty cell.
  EXPECT_EQ(r.observations[2].id, "T1");
  // The value is read back from the 12-digit text, so it equals the rounded literal and not the
  // unrounded fold in the derivation table.
  EXPECT_EQ(r.observations[2].value, 2.82842712475);
  EXPECT_EQ(r.observations[3].state, ObservationState::missing);
  EXPECT_EQ(r.valueName, "IL6 相对表达量");
  EXPECT_EQ(r.decimals, 4);
  EXPECT_EQ(r.type, "positive");
}

}  // namespace
}  // namespace tsy::measured
