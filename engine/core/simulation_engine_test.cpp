/*
 * Runs the engine end to end on a small calibration spec and checks the JSON answer together with
 * the pixel buffers. Each test builds its own engine, so the one-entry dataset cache starts empty
 * and only calls inside that test can fill it. Several tests render a base spec and a variant,
 * then compare hashes, check codes, panel counts or pixels to separate the settings that reach the
 * data from those that touch only the picture.
 */
#include "engine/core/simulation_engine.h"

#include <gtest/gtest.h>

#include "engine/base/failure.h"

namespace tsy {
namespace {

using nlohmann::json;

// The merge is shallow: an override replaces a whole top-level key, so {"params": {"spots": 7}}
// adds params and leaves moduleId and seedCode alone.
json spec(const json& overrides = json::object()) {
  json s = {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}};
  s.update(overrides);
  return s;
}

TEST(SimulationEngine, SameSpecTwiceGivesIdenticalPixelsAndACachedDataset) {
  SimulationEngine engine;
  const EngineOutput first = engine.render(spec(), 1);
  const EngineOutput second = engine.render(spec(), 1);
  EXPECT_GT(first.result["timings"]["generate"].get<double>(), 0);
  // A cache hit reports exactly 0.0 rather than a small measured time, so strict equality on a
  // double is right here.
  EXPECT_EQ(second.result["timings"]["generate"], 0.0);
  ASSERT_EQ(first.buffers.size(), 1u);
  EXPECT_EQ(first.buffers[0], second.buffers[0]);
  const int w = first.result["width"];
  const int h = first.result["height"];
  // Four bytes per pixel without row padding. The cast comes first so that the whole product is
  // computed in std::size_t, not int.
  EXPECT_EQ(first.buffers[0].size(), static_cast<std::size_t>(w) * h * 4);
  EXPECT_EQ(first.result["panelCount"], 2);
  EXPECT_EQ(first.result["tables"].size(), 2u);
  EXPECT_EQ(first.result["lang"], "zh");
}

TEST(SimulationEngine, StyleChangesKeepTheHashesAndCheckCode) {
  SimulationEngine engine;
  const json a = engine.render(spec(), 1).result;
  // Inversion, palette and purpose must stay out of both hashes and the check code, while the
  // spots parameter below has to move the check code and the numeric hash.
  const json b = engine.render(spec({{"style", {{"invert", true}, {"palette", "ice"}}}, {"purpose", "method"}}), 1).result;
  EXPECT_EQ(a["checkCode"], b["checkCode"]);
  EXPECT_EQ(a["numericHash"], b["numericHash"]);
  EXPECT_EQ(a["paramsHash"], b["paramsHash"]);
  const json c = engine.render(spec({{"params", {{"spots", 7}}}}), 1).result;
  EXPECT_NE(a["checkCode"], c["checkCode"]);
  EXPECT_NE(a["numericHash"], c["numericHash"]);
}

TEST(SimulationEngine, ScaleIsClamped) {
  SimulationEngine engine;
  // Numbers out of range go to the nearest bound (10 to 4.0, 0 to 0.1); a value that is no number
  // falls back to 1.0 instead of throwing.
  EXPECT_EQ(engine.render(spec(), 10).result["scale"], 4.0);
  EXPECT_EQ(engine.render(spec(), 0).result["scale"], 0.1);
  EXPECT_EQ(engine.render(spec(), "big").result["scale"], 1.0);
}

TEST(SimulationEngine, ViewModesWithoutAnInstrumentProfile) {
  SimulationEngine engine;
  const json optimized = engine.render(spec(), 1).result;
  const json clean = engine.render(spec({{"viewMode", "clean"}}), 1).result;
  const json both = engine.render(spec({{"viewMode", "clean_annotated"}}), 1).result;
  const json raw = engine.render(spec({{"viewMode", "raw"}}), 1).result;
  EXPECT_EQ(both["panelCount"], clean["panelCount"].get<int>() + optimized["panelCount"].get<int>());
  EXPECT_EQ(raw["panelCount"], both["panelCount"]);  // raw falls back to the clean-plus-annotated board
  EXPECT_EQ(raw["height"], both["height"]);
  EXPECT_GT(both["height"].get<int>(), optimized["height"].get<int>());
}

TEST(SimulationEngine, EnglishFiguresDiffer) {
  SimulationEngine engine;
  const EngineOutput zh = engine.render(spec(), 1);
  const EngineOutput en = engine.render(spec({{"text", {{"lang", "en"}}}}), 1);
  EXPECT_EQ(en.result["lang"], "en");
  // The check code identifies the data, so it must survive a change of language even though the
  // drawn pixels differ.
  EXPECT_EQ(zh.result["checkCode"], en.result["checkCode"]);
  EXPECT_NE(zh.buffers[0], en.buffers[0]);
}

TEST(SimulationEngine, FailuresLeaveTheEngineUsable) {
  SimulationEngine engine;
  EXPECT_THROW(engine.render(spec({{"moduleId", "nope"}}), 1), Failure);
  EXPECT_THROW(engine.render(spec({{"moduleId", "qpcr"}, {"seedCode", "QP-2026-7F3A"}}), 1), Failure);
  // The same engine has just thrown twice, so a failed request must not leave state behind that
  // breaks the next one.
  EXPECT_NO_THROW(engine.render(spec(), 1));
}

TEST(SimulationEngine, NumericLayersForProjects) {
  SimulationEngine engine;
  const NumericOutput out = engine.numericFor(spec());
  ASSERT_EQ(out.layers.size(), 2u);
  EXPECT_EQ(out.layers[0].name, "field");
  // The pinned hash ties this spec to one exact set of numbers; a generator change that alters the
  // hashed values fails here even if the figure looks the same.
  EXPECT_EQ(out.numericHash, "c0a577a15e31e4d6aee57390cbe0ec8b18a50a2b6a450e6e1360de6ff291f2cb");
}

// The calibration pattern has no narrative of its own: the answer carries the generic summary
// of its two tables, in the request's language, with both prose languages.
TEST(SimulationEngine, RenderAnswerCarriesTheGenericNarrative) {
  SimulationEngine engine;
  const json zh = engine.render(spec(), 1).result;
  const json& n = zh["narrative"];
  EXPECT_EQ(n["pipelineTitle"], "校准图 算法拟真过程与统计摘要");
  ASSERT_EQ(n["steps"].size(), 3u);
  EXPECT_EQ(n["steps"][0]["metric"], "Rows = " + std::to_string(zh["tables"][0]["rows"].size()));
  EXPECT_EQ(n["steps"][1]["metric"], zh["tables"][0]["title"]);
  EXPECT_EQ(n["steps"][2]["step"], "3. 联合诊断与衍生统计表（数值层统计）");
  EXPECT_EQ(n["steps"][2]["metric"], "2 tables");
  EXPECT_FALSE(n.contains("traceTable"));
  // rfind with start position 0 is a prefix test: it can match only at the very beginning and
  // gives npos otherwise.
  EXPECT_EQ(n["methodsZh"].get<std::string>().rfind("统计学方法：", 0), 0u);
  EXPECT_EQ(n["resultsEn"].get<std::string>().rfind("Results: ", 0), 0u);

  const json en = engine.render(spec({{"text", {{"lang", "en"}}}}), 1).result["narrative"];
  EXPECT_EQ(en["pipelineTitle"], "Calibration pattern analytical pipeline & statistical summary");
  EXPECT_EQ(en["methodsZh"], n["methodsZh"]);
}

}  // namespace
}  // namespace tsy
