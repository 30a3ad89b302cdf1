// The shared animal cohort: the same mice, with the same latent burden, response and frailty, in
// every in-vivo panel that carries one cohort code. Fixed by code, group and animal alone.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy::board {

// Six standard-normal latent scores of one animal.
struct CohortAnimal {
  std::string subjectId;  // "G1-M01": 1-based group and animal numbers
  int groupIndex = 0;
  int animalIndex = 0;
  double zBurden = 0;
  double zResponse = 0;
  double zNetLoad = 0;
  double zNecrosis = 0;
  double zProlif = 0;
  double zFrailty = 0;
};

enum class ExitReason { HumaneEndpoint, SpontaneousMortality, ScheduledHarvest, AliveCensored };

// "humane-endpoint", "spontaneous-mortality", "scheduled-harvest", "alive-censored".
std::string_view exitReasonText(ExitReason reason);

// The latent record with the animal's tumour growth, body weight and exit. Days are real numbers.
struct TimelineAnimal : CohortAnimal {
  double baselineWeightG = 0;
  double baselineVolumeMm3 = 0;
  double preTxGrowthPerDay = 0;
  double postTxGrowthPerDay = 0;
  double treatmentStartDay = 0;
  double humaneEndpointMm3 = 0;
  std::optional<double> humaneEndpointDay;
  std::optional<double> spontaneousMortalityDay;
  std::optional<double> eventDay;
  double exitDay = 0;
  ExitReason exitReason = ExitReason::AliveCensored;

  double volumeAtDay(double day) const;
  double bodyWeightAtDay(double day) const;
  bool isMeasurableAtDay(double day) const;
};

struct TimelineOptions {
  // Per group; a missing or non-finite entry takes the default (1, then 1 - 0.28 g, at least 0.15).
  std::vector<double> groupRelativeEffect;
  double treatmentStartDay = 7;
  double humaneEndpointMm3 = 2000;
  double maxFollowUpDay = 90;
  std::optional<double> scheduledHarvestDay;
};

template <class Animal>
struct CohortSelectionOf {
  int enrolledCount = 0;
  std::vector<Animal> selected;
  std::vector<std::string> selectedIds;
  std::vector<std::string> excludedIds;
  std::string ruleSummaryZh;
  std::string ruleSummaryEn;
};
using CohortSelection = CohortSelectionOf<CohortAnimal>;
using TimelineSelection = CohortSelectionOf<TimelineAnimal>;

// Per group the animals of the cohort; one empty list per group when the code normalises to none.
std::vector<std::vector<CohortAnimal>> cohortLatents(std::string_view code, int groups, int animals);
std::vector<std::vector<TimelineAnimal>> cohortTimeline(std::string_view code, int groups, int animals,
                                                        const TimelineOptions& options = {});

// The first n animals of one group (n held within 0 and the pool size), with the rule in both languages.
CohortSelection selectSubset(std::span<const CohortAnimal> animals, int n, std::string_view assayZh,
                             std::string_view assayEn);
TimelineSelection selectSubset(std::span<const TimelineAnimal> animals, int n, std::string_view assayZh,
                               std::string_view assayEn);

}  // namespace tsy::board
