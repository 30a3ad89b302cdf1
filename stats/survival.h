// Kaplan-Meier curves, the log-rank test and the two hazard-ratio estimates built on it.
// Subjects whose time is NaN take no part.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tsy::stats {

// One distinct time of a Kaplan-Meier curve, with its log-log 95 % limits.
struct SurvivalStep {
  double time = 0;
  std::size_t atRisk = 0;
  std::size_t events = 0;
  std::size_t censored = 0;
  double survival = 1;
  double lower = 1;
  double upper = 1;
};

// A Kaplan-Meier curve: counts, steps at every distinct time, and the median if reached.
struct SurvivalCurve {
  std::size_t n = 0;
  std::size_t events = 0;
  std::size_t censored = 0;
  std::vector<SurvivalStep> steps;
  std::optional<double> median;
};

// events[i] != 0 marks an event at times[i], 0 a censoring; lengths must agree.
SurvivalCurve kaplanMeier(std::span<const double> times, std::span<const int> events);
// Survival of the last step at or before t; 1 before the first step.
double survivalAt(const SurvivalCurve& curve, double t);
// n minus everyone who left at steps strictly before t.
std::size_t atRiskAt(const SurvivalCurve& curve, double t);

// One group's subjects for the log-rank test.
struct SurvivalGroup {
  std::vector<double> times;
  std::vector<int> events;
};

// The log-rank chi-square with per-group observed and expected events and variances, or a refusal.
struct LogRankResult {
  double chi2 = 0;
  double df = 0;
  double p = 0;
  std::vector<double> observed;
  std::vector<double> expected;
  std::vector<double> variance;  // diagonal of the variance matrix
  std::string refusal;
};
LogRankResult logRankTest(const std::vector<SurvivalGroup>& groups);

// Hazard ratio of the second group against the first with its 95 % limits, or a refusal.
struct HazardRatio {
  double hr = 0;
  double lower = 0;
  double upper = 0;
  std::string method;
  std::string refusal;
};
HazardRatio hazardRatioPeto(const LogRankResult& logRank);
HazardRatio hazardRatioOE(const LogRankResult& logRank);

}  // namespace tsy::stats
