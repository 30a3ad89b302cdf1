/*
 * Pins down the normalisation rules of LaneSpec and its JSON form. The first test runs a table in
 * which each row pairs one input with a check on the field concerned, leaving the other fields to
 * their defaults. The other two cover which log records survive and whether a normalised spec
 * passes through JSON unchanged.
 */
#include "measured/lanes/lane_spec.h"

#include <gtest/gtest.h>

#include <functional>

namespace tsy::measured {
namespace {

using nlohmann::json;

// Width and height are fixed and within range, so cases can tell regions apart by x and y.
json region(double x, double y) { return {{"name", "r"}, {"x", x}, {"y", y}, {"w", 0.3}, {"h", 0.1}}; }

TEST(LaneSpec, NormalisesEveryFieldByItsRule) {
  struct Case {
    const char* what;
    json input;
    std::function<void(const LaneSpec&)> check;
  };
  // One more than kMaxRegions, each at a different y, so the test can see which one was dropped.
  const json seven = json::array({region(0, 0), region(0, 0.1), region(0, 0.2), region(0, 0.3), region(0, 0.4),
                                  region(0, 0.5), region(0, 0.6)});
  // Limits are tested from both sides where it matters: a control or reference equal to the count
  // falls back, while one less is kept.
  const std::vector<Case> cases = {
      {"25 lanes", {{"lanes", 25}}, [](const LaneSpec& s) { EXPECT_EQ(s.lanes, 24); }},
      {"0 lanes", {{"lanes", 0}}, [](const LaneSpec& s) { EXPECT_EQ(s.lanes, 1); }},
      {"2.5 lanes round up", {{"lanes", 2.5}}, [](const LaneSpec& s) { EXPECT_EQ(s.lanes, 3); }},
      {"lanes not a number", {{"lanes", "8"}}, [](const LaneSpec& s) { EXPECT_EQ(s.lanes, 6); }},
      {"lane width 0.2", {{"laneWidth", 0.2}}, [](const LaneSpec& s) { EXPECT_EQ(s.laneWidth, 0.3); }},
      {"lane width 2", {{"laneWidth", 2}}, [](const LaneSpec& s) { EXPECT_EQ(s.laneWidth, 1.0); }},
      {"lane width missing", json::object(), [](const LaneSpec& s) { EXPECT_EQ(s.laneWidth, 0.7); }},
      {"unknown polarity", {{"polarity", "inverse"}}, [](const LaneSpec& s) { EXPECT_EQ(s.polarity, Polarity::automatic); }},
      {"light polarity", {{"polarity", "light"}}, [](const LaneSpec& s) { EXPECT_EQ(s.polarity, Polarity::light); }},
      {"unknown baseline", {{"baseline", "median"}}, [](const LaneSpec& s) { EXPECT_EQ(s.baseline, LaneBaseline::ends); }},
      {"minimum baseline", {{"baseline", "minimum"}}, [](const LaneSpec& s) { EXPECT_EQ(s.baseline, LaneBaseline::minimum); }},
      {"seventh region dropped", {{"rois", seven}},
       [](const LaneSpec& s) {
         // Checked with ASSERT because back() on an empty list would be undefined.
         ASSERT_EQ(s.rois.size(), 6u);
         EXPECT_EQ(s.rois.back().y, 0.5);
       }},
      {"control equal to the region count", {{"rois", json::array({region(0, 0), region(0, 0.5)})}, {"control", 2}},
       [](const LaneSpec& s) { EXPECT_EQ(s.control, -1); }},
      {"control of the last region", {{"rois", json::array({region(0, 0), region(0, 0.5)})}, {"control", 1}},
       [](const LaneSpec& s) { EXPECT_EQ(s.control, 1); }},
      {"control not whole", {{"rois", json::array({region(0, 0), region(0, 0.5)})}, {"control", 0.5}},
       [](const LaneSpec& s) { EXPECT_EQ(s.control, -1); }},
      {"reference equal to lanes", {{"lanes", 4}, {"reference", 4}}, [](const LaneSpec& s) { EXPECT_EQ(s.reference, 0); }},
      {"reference of the last lane", {{"lanes", 4}, {"reference", 3}}, [](const LaneSpec& s) { EXPECT_EQ(s.reference, 3); }},
      {"empty names by position",
       {{"rois", json::array({{{"name", "上"}}, {{"name", ""}}, json::object()})}},
       [](const LaneSpec& s) {
         // Names are numbered by position among the regions, not among the unnamed ones, so the
         // second region becomes 条带 2.
         EXPECT_EQ(s.rois[0].name, "上");
         EXPECT_EQ(s.rois[1].name, "条带 2");
         EXPECT_EQ(s.rois[2].name, "条带 3");
       }},
      {"region defaults and clamps",
       {{"rois", json::array({{{"x", 0.99}, {"w", 0.5}}, {{"x", -1}, {"y", 2}, {"h", 0.5}}, {{"x", "a"}}})}},
       [](const LaneSpec& s) {
         // Only 0.01 of the width remains right of 0.99, so the minimum of 0.02 applies.
         EXPECT_EQ(s.rois[0].w, 0.02);
         EXPECT_EQ(s.rois[0].y, 0.4);
         EXPECT_DOUBLE_EQ(s.rois[0].h, 0.12);
         EXPECT_EQ(s.rois[1].x, 0.0);
         EXPECT_EQ(s.rois[1].y, 1.0);
         // y = 2 is clamped to 1, which leaves no height at all; the minimum 0.01 replaces the
         // requested 0.5.
         EXPECT_EQ(s.rois[1].h, 0.01);
         EXPECT_EQ(s.rois[1].w, 0.92);
         EXPECT_EQ(s.rois[2].x, 0.04);
       }},
      {"region name cleaned and cut to 20",
       {{"rois", json::array({{{"name", "a\tb\x7f" + std::string(30, 'c')}}})}},
       [](const LaneSpec& s) { EXPECT_EQ(s.rois[0].name, "a b " + std::string(16, 'c')); }},
      {"labels padded and cut",
       {{"lanes", 3}, {"labels", json::array({"对照组一二三四五六七八九十一二三四五", 7, "b", "d"})}},
       [](const LaneSpec& s) {
         // The first label is cut from 18 to 16 characters, the number 7 becomes an empty label
         // without shifting its neighbours, and the fourth is dropped because there are 3 lanes.
         EXPECT_EQ(s.labels, (std::vector<std::string>{"对照组一二三四五六七八九十一二三", "", "b"}));
       }},
      {"labels missing", {{"lanes", 2}}, [](const LaneSpec& s) { EXPECT_EQ(s.labels, (std::vector<std::string>{"", ""})); }},
      {"source cut to 64", {{"source", std::string(70, 'a')}}, [](const LaneSpec& s) { EXPECT_EQ(s.source, std::string(64, 'a')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(normalizeLaneSpec(c.input));
  }
}

TEST(LaneSpec, LogKeepsTheLast200RecordsWithText) {
  json log = json::array();
  // A bare number is not a record and must be skipped without failing.
  log.push_back(5);
  log.push_back({{"at", "x"}});  // no text: not a record of the log
  for (int i = 0; i < 250; ++i) log.push_back({{"at", std::string(50, '1')}, {"text", "e" + std::to_string(i)}});
  log.push_back({{"text", std::string(400, 'z')}});
  const LaneSpec spec = normalizeLaneSpec({{"log", log}});
  ASSERT_EQ(spec.log.size(), 200u);
  // 250 numbered records and the final one make 251 valid entries; keeping 200 skips 51, e0 to
  // e50, so e51 comes first. Had the two invalid records been counted, it would be e53.
  EXPECT_EQ(spec.log.front().text, "e51");
  EXPECT_EQ(spec.log.front().at, std::string(40, '1'));
  EXPECT_EQ(spec.log.back().text, std::string(300, 'z'));
  // A record without a time is kept, with an empty one.
  EXPECT_EQ(spec.log.back().at, "");
}

TEST(LaneSpec, JsonRoundTripsAndSettingsLeaveOutTheLog) {
  // Each value is already within its limits, so a difference after the round trip would come from
  // the conversion and not from clamping.
  const LaneSpec spec = normalizeLaneSpec({{"source", "abc"},
                                           {"polarity", "dark"},
                                           {"rois", json::array({region(0.1, 0.2)})},
                                           {"lanes", 3},
                                           {"laneWidth", 0.5},
                                           {"baseline", "none"},
                                           {"labels", json::array({"a", "b", "c"})},
                                           {"control", 0},
                                           {"reference", 2},
                                           {"log", json::array({{{"at", "t"}, {"text", "x"}}})}});
  const json full = toJson(spec);
  // Normalising an already normalised spec must change nothing, since the page sends the spec back
  // with every request.
  EXPECT_EQ(toJson(normalizeLaneSpec(full)), full);
  EXPECT_EQ(full["polarity"], "dark");
  EXPECT_EQ(full["baseline"], "none");
  EXPECT_EQ(full["log"].size(), 1u);
  // Built by removing one key from the full form, so this also fails if settingsJson lacks or adds
  // any other key.
  json settings = full;
  settings.erase("log");
  EXPECT_EQ(settingsJson(spec), settings);
}

}  // namespace
}  // namespace tsy::measured
