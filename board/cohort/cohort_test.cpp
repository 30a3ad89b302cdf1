#include "board/cohort/cohort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/random/random_generator.h"

namespace tsy::board {
namespace {

constexpr const char* kCode = "CH-2026-8A1B";

void expectSameLatents(const CohortAnimal& a, const CohortAnimal& b) {
  EXPECT_EQ(a.subjectId, b.subjectId);
  EXPECT_EQ(a.groupIndex, b.groupIndex);
  EXPECT_EQ(a.animalIndex, b.animalIndex);
  EXPECT_EQ(a.zBurden, b.zBurden);
  EXPECT_EQ(a.zResponse, b.zResponse);
  EXPECT_EQ(a.zNetLoad, b.zNetLoad);
  EXPECT_EQ(a.zNecrosis, b.zNecrosis);
  EXPECT_EQ(a.zProlif, b.zProlif);
  EXPECT_EQ(a.zFrailty, b.zFrailty);
}

void expectSameTimeline(const TimelineAnimal& a, const TimelineAnimal& b) {
  expectSameLatents(a, b);
  EXPECT_EQ(a.baselineWeightG, b.baselineWeightG);
  EXPECT_EQ(a.baselineVolumeMm3, b.baselineVolumeMm3);
  EXPECT_EQ(a.postTxGrowthPerDay, b.postTxGrowthPerDay);
  EXPECT_EQ(a.humaneEndpointDay, b.humaneEndpointDay);
  EXPECT_EQ(a.spontaneousMortalityDay, b.spontaneousMortalityDay);
  EXPECT_EQ(a.exitDay, b.exitDay);
  EXPECT_EQ(a.exitReason, b.exitReason);
}

// An animal depends on code, group and animal only: not on the pool size, the spelling of the
// code, or whether the latents or the timeline were asked for.
TEST(Cohort, AnimalIsFixedByCodeGroupAndIndex) {
  const auto small = cohortTimeline(kCode, 2, 3);
  const auto large = cohortTimeline("ch-2026-8a1b", 4, 20);
  const auto latents = cohortLatents(kCode, 2, 3);
  ASSERT_EQ(small.size(), 2u);
  ASSERT_EQ(large.size(), 4u);
  ASSERT_EQ(large[3].size(), 20u);
  for (int g = 0; g < 2; ++g) {
    for (int k = 0; k < 3; ++k) {
      expectSameTimeline(small[g][k], large[g][k]);
      expectSameLatents(small[g][k], latents[g][k]);
    }
  }
  EXPECT_EQ(large[3][19].subjectId, "G4-M20");
  EXPECT_NE(cohortLatents("CH-2026-8A1C", 1, 1)[0][0].zBurden, latents[0][0].zBurden);
}

TEST(Cohort, FirstGroupHasNoResponseAndNetLoadIsBurden) {
  const auto groups = cohortLatents(kCode, 2, 8);
  for (const auto& animal : groups[0]) {
    EXPECT_EQ(animal.zResponse, 0.0);
    EXPECT_EQ(animal.zNetLoad, animal.zBurden);
  }
  int responding = 0;
  for (const auto& animal : groups[1]) responding += animal.zResponse != 0 ? 1 : 0;
  EXPECT_EQ(responding, 8);
}

// The stream text, the draw order and the mixing weights, on one treated animal.
TEST(Cohort, ScoresAreBuiltFromFiveDrawsInOrder) {
  RandomGenerator gen = generatorFromText(std::string("tsy-cohort/1|") + kCode + "|1|2");
  const double a = gen.normal(), b = gen.normal(), c = gen.normal(), d = gen.normal(), f = gen.normal();
  const CohortAnimal animal = cohortLatents(kCode, 2, 3)[1][2];
  const double v = 0.8 * a - 0.6 * b;
  EXPECT_EQ(animal.subjectId, "G2-M03");
  EXPECT_EQ(animal.zBurden, a);
  EXPECT_EQ(animal.zResponse, b);
  EXPECT_EQ(animal.zNetLoad, v);
  EXPECT_EQ(animal.zNecrosis, 0.65 * v + std::sqrt(1 - 0.65 * 0.65) * c);
  EXPECT_EQ(animal.zProlif, 0.78 * v + std::sqrt(1 - 0.78 * 0.78) * d);
  EXPECT_EQ(animal.zFrailty, 0.76 * v + std::sqrt(1 - 0.76 * 0.76) * f);
}

TEST(Cohort, CodeIsNormalisedOrMeansNoCohort) {
  struct Case {
    const char* typed;
    const char* same;  // nullptr: no cohort
  };
  const Case cases[] = {
      {"ch-2026 8a1b!", "CH-20268A1B"},
      {" -ab c- ", "ABC"},
      {"---", nullptr},
      {"", nullptr},
      {"!! ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto typed = cohortLatents(c.typed, 2, 3);
    const auto timeline = cohortTimeline(c.typed, 2, 3);
    ASSERT_EQ(typed.size(), 2u);
    ASSERT_EQ(timeline.size(), 2u);
    if (c.same == nullptr) {
      EXPECT_TRUE(typed[0].empty() && typed[1].empty());
      EXPECT_TRUE(timeline[0].empty() && timeline[1].empty());
    } else {
      ASSERT_EQ(typed[1].size(), 3u);
      expectSameLatents(typed[1][2], cohortLatents(c.same, 2, 3)[1][2]);
    }
  }
}

// Exit without an event before the end of follow-up: harvest day when it falls within follow-up,
// else the last day (at least 14) alive and censored. An event on or before that day replaces it.
TEST(Cohort, ExitFollowsHarvestFollowUpAndEvents) {
  struct Case {
    const char* name;
    std::optional<double> harvest;
    double maxFollowUp;
    double expectedDay;
    ExitReason expectedReason;
  };
  const Case cases[] = {
      {"harvest day 21", 21.0, 90, 21, ExitReason::ScheduledHarvest},
      {"harvest below day 1", -3.0, 90, 1, ExitReason::ScheduledHarvest},
      {"harvest after follow-up", 200.0, 90, 90, ExitReason::AliveCensored},
      {"no harvest", std::nullopt, 60, 60, ExitReason::AliveCensored},
      {"short follow-up held at 14", std::nullopt, 5, 14, ExitReason::AliveCensored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineOptions options;
    options.scheduledHarvestDay = c.harvest;
    options.maxFollowUpDay = c.maxFollowUp;
    int withoutEvent = 0;
    int withEvent = 0;
    for (const auto& group : cohortTimeline(kCode, 3, 40, options)) {
      for (const auto& animal : group) {
        if (animal.eventDay && *animal.eventDay <= c.expectedDay) {
          ++withEvent;
          EXPECT_EQ(animal.exitDay, *animal.eventDay);
          EXPECT_EQ(animal.exitReason, *animal.eventDay == animal.humaneEndpointDay ? ExitReason::HumaneEndpoint
                                                                                    : ExitReason::SpontaneousMortality);
        } else {
          ++withoutEvent;
          EXPECT_EQ(animal.exitDay, c.expectedDay);
          EXPECT_EQ(animal.exitReason, c.expectedReason);
        }
      }
    }
    EXPECT_GT(withoutEvent, 0);
    if (c.expectedDay >= 60) {
      EXPECT_GT(withEvent, 0);
    }
  }
}

// Growth levels off below 4600 / 0.18 mm3, so a higher endpoint is never reached; nor is the
// default one within 14 days. The exit can then only be a spontaneous death or the end of follow-up.
TEST(Cohort, UnreachedEndpointGivesNoHumaneDay) {
  struct Case {
    double endpoint;
    double maxFollowUp;
  };
  for (const Case c : {Case{30000, 365}, Case{2000, 14}}) {
    SCOPED_TRACE(c.endpoint);
    TimelineOptions options;
    options.humaneEndpointMm3 = c.endpoint;
    options.maxFollowUpDay = c.maxFollowUp;
    for (const auto& group : cohortTimeline(kCode, 3, 30, options)) {
      for (const auto& animal : group) {
        EXPECT_FALSE(animal.humaneEndpointDay.has_value());
        EXPECT_EQ(animal.eventDay, animal.spontaneousMortalityDay);
        EXPECT_NE(animal.exitReason, ExitReason::HumaneEndpoint);
        EXPECT_LT(animal.volumeAtDay(c.maxFollowUp), c.endpoint);
      }
    }
  }
}

// Values recomputed independently by reference/cohort_reference.py (hashlib SHA-256, xoshiro256**,
// AS 241 and the timeline rules in Python).
TEST(Cohort, PinnedValuesMatchReference) {
  const auto latents = cohortLatents(kCode, 2, 3);
  const CohortAnimal& first = latents[0][0];
  EXPECT_EQ(first.subjectId, "G1-M01");
  EXPECT_EQ(first.zBurden, 0.5540206199234998);
  EXPECT_EQ(first.zNecrosis, -0.3214017372030437);
  EXPECT_EQ(first.zProlif, -0.7499338931956141);
  EXPECT_EQ(first.zFrailty, 0.4049037539054465);
  const CohortAnimal& treated = latents[1][2];
  EXPECT_EQ(treated.subjectId, "G2-M03");
  EXPECT_EQ(treated.zBurden, 1.5828840820337655);
  EXPECT_EQ(treated.zResponse, 0.7160843899186212);
  EXPECT_EQ(treated.zNetLoad, 0.8366566316758397);
  EXPECT_EQ(treated.zNecrosis, 1.610041000383305);
  EXPECT_EQ(treated.zProlif, 0.8308631058947222);
  EXPECT_EQ(treated.zFrailty, 0.41860007164479596);

  const auto timeline = cohortTimeline(kCode, 2, 3);
  const TimelineAnimal& control = timeline[0][0];
  EXPECT_EQ(control.humaneEndpointDay, 28.5);
  EXPECT_EQ(control.spontaneousMortalityDay, std::nullopt);
  EXPECT_EQ(control.exitDay, 28.5);
  EXPECT_EQ(control.exitReason, ExitReason::HumaneEndpoint);
  EXPECT_EQ(control.volumeAtDay(20), 803.9978232643375);
  EXPECT_EQ(control.bodyWeightAtDay(20), 18.627950254447295);

  const TimelineAnimal& animal = timeline[1][2];
  EXPECT_EQ(animal.baselineWeightG, 21.190619569778278);
  EXPECT_EQ(animal.baselineVolumeMm3, 87.59896285360244);
  EXPECT_EQ(animal.preTxGrowthPerDay, 0.1397845967032569);
  EXPECT_EQ(animal.postTxGrowthPerDay, 0.08623074012504724);
  EXPECT_EQ(animal.volumeAtDay(7), 230.94584422506264);
  EXPECT_EQ(animal.volumeAtDay(20), 691.3441137465259);
  EXPECT_EQ(animal.bodyWeightAtDay(20), 21.99912503584422);
  EXPECT_EQ(animal.humaneEndpointDay, 33.5);
  EXPECT_EQ(animal.spontaneousMortalityDay, 18.5);
  EXPECT_EQ(animal.eventDay, 18.5);
  EXPECT_EQ(animal.exitDay, 18.5);
  EXPECT_EQ(exitReasonText(animal.exitReason), "spontaneous-mortality");
  EXPECT_TRUE(animal.isMeasurableAtDay(18.5));
  EXPECT_FALSE(animal.isMeasurableAtDay(19));
}

TEST(Cohort, SelectionTakesTheFirstAnimalsAndSaysSo) {
  const auto pool = cohortTimeline(kCode, 1, 4)[0];
  struct Case {
    int n;
    std::vector<std::string> selected;
    std::string zh;
    std::string en;
  };
  const Case cases[] = {
      {4,
       {"G1-M01", "G1-M02", "G1-M03", "G1-M04"},
       "活体光学成像纳入该组全部 4 只入组动物（G1-M01–G1-M04）",
       "In-vivo optical imaging included all 4 enrolled animals (G1-M01–G1-M04)"},
      {9,
       {"G1-M01", "G1-M02", "G1-M03", "G1-M04"},
       "活体光学成像纳入该组全部 4 只入组动物（G1-M01–G1-M04）",
       "In-vivo optical imaging included all 4 enrolled animals (G1-M01–G1-M04)"},
      {3,
       {"G1-M01", "G1-M02", "G1-M03"},
       "活体光学成像按入组编号顺序纳入前 3/4 只代表性子集（G1-M01–G1-M03；其余 1 只未进入本检测子集）",
       "In-vivo optical imaging enrolled the consecutive pre-specified subset of 3/4 animals (G1-M01–G1-M03; "
       "remaining 1 assigned to non-imaging/parallel endpoints)"},
      {-2,
       {},
       "活体光学成像按入组编号顺序纳入前 0/4 只代表性子集（—–—；其余 4 只未进入本检测子集）",
       "In-vivo optical imaging enrolled the consecutive pre-specified subset of 0/4 animals (—–—; "
       "remaining 4 assigned to non-imaging/parallel endpoints)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const TimelineSelection s = selectSubset(pool, c.n, "活体光学成像", "In-vivo optical imaging");
    EXPECT_EQ(s.enrolledCount, 4);
    EXPECT_EQ(s.selectedIds, c.selected);
    EXPECT_EQ(s.selectedIds.size() + s.excludedIds.size(), 4u);
    ASSERT_EQ(s.selected.size(), c.selected.size());
    if (!c.selected.empty()) {
      EXPECT_EQ(s.selected.back().exitDay, pool[c.selected.size() - 1].exitDay);
    }
    EXPECT_EQ(s.ruleSummaryZh, c.zh);
    EXPECT_EQ(s.ruleSummaryEn, c.en);
  }
  const CohortSelection empty = selectSubset(std::span<const CohortAnimal>(), 5, "病理切片", "Histopathology");
  EXPECT_EQ(empty.ruleSummaryZh, "病理切片纳入该组全部 0 只入组动物（—–—）");
  EXPECT_EQ(empty.ruleSummaryEn, "Histopathology included all 0 enrolled animals (—–—)");
}

}  // namespace
}  // namespace tsy::board
