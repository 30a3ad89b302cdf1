/*
 * Derives the animals of a cohort from its code and works out tumour growth, weight and exit for
 * each. Both cohort functions run through perGroup, which normalises the code once and makes one
 * animal at a time. Each animal seeds its own generators from code, group and index, so enlarging
 * the cohort leaves existing animals unchanged. A timeline starts from the same latent record and
 * adds draws from a second stream, so panels with and without a timeline agree on the latent
 * scores. The subset functions then take the first animals of one group's list.
 */
#include "board/cohort/cohort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/cohort/cohort_code.h"
#include "engine/random/dmath.h"
#include "engine/random/random_generator.h"
#include "engine/text/number_text.h"

namespace tsy::board {
namespace {

// Sets where growth bends, not a ceiling: before treatment an exponential volume of 4600 is
// reported as 4600 / 1.18, about 3898.
constexpr double kCapacity = 4600;

// Turns 0-based indices into 1-based labels. The animal number has at least two digits, so index
// 99 gives M100.
std::string subjectId(int g, int k) {
  char text[32];
  std::snprintf(text, sizeof text, "G%d-M%02d", g + 1, k + 1);
  return text;
}

// generatorFromText seeds with the SHA-256 digest's 32 bytes, the same seed the page builds with
// generatorFromDigestHex(sha256Hex(text)).
RandomGenerator animalStream(std::string_view prefix, const std::string& code, int g, int k) {
  // The separators keep index pairs apart: group 1, animal 11 ends in "1|11", group 11, animal 1
  // in "11|1". Changing the text changes every animal.
  return generatorFromText(std::string(prefix) + code + "|" + std::to_string(g) + "|" + std::to_string(k));
}

// The five draws are taken in a fixed order before any is used; a new draw placed among them would
// alter the scores that follow.
CohortAnimal latentAnimal(const std::string& code, int g, int k) {
  RandomGenerator gen = animalStream("tsy-cohort/1|", code, g, k);
  const double a = gen.normal();
  const double b = gen.normal();
  const double c = gen.normal();
  const double d = gen.normal();
  const double f = gen.normal();
  CohortAnimal animal;
  animal.subjectId = subjectId(g, k);
  animal.groupIndex = g;
  animal.animalIndex = k;
  animal.zBurden = a;
  // The first group has no response, yet its draw is still taken, so later draws keep their
  // places.
  animal.zResponse = g == 0 ? 0.0 : b;
  // Since 0.8² + 0.6² = 1, the mix keeps unit variance, and a stronger response lowers the load.
  // The three scores below use the same rule: weight r on the load and sqrt(1 - r²) on fresh
  // noise.
  animal.zNetLoad = g == 0 ? a : 0.8 * a - 0.6 * animal.zResponse;
  const double v = animal.zNetLoad;
  animal.zNecrosis = 0.65 * v + std::sqrt(1 - 0.65 * 0.65) * c;
  animal.zProlif = 0.78 * v + std::sqrt(1 - 0.78 * 0.78) * d;
  animal.zFrailty = 0.76 * v + std::sqrt(1 - 0.76 * 0.76) * f;
  return animal;
}

// Defaults run 1, 0.72, 0.44, 0.16 and then stay at 0.15. A finite entry in the options replaces
// the default, but nothing goes below 0.05.
double groupEffect(const TimelineOptions& options, int g) {
  double effect = g == 0 ? 1.0 : std::max(0.15, 1 - 0.28 * g);
  if (static_cast<std::size_t>(g) < options.groupRelativeEffect.size() &&
      std::isfinite(options.groupRelativeEffect[g])) {
    effect = options.groupRelativeEffect[g];
  }
  return std::max(0.05, effect);
}

TimelineAnimal timelineAnimal(const std::string& code, int g, int k, const TimelineOptions& options) {
  const double lastDay = std::max(14.0, options.maxFollowUpDay);
  const double effect = groupEffect(options, g);

  TimelineAnimal animal;
  static_cast<CohortAnimal&>(animal) = latentAnimal(code, g, k);
  RandomGenerator gen = animalStream("tsy-cohort-time/1|", code, g, k);
  const double o = gen.normal();
  // Keeps q off 0 and 1, so -log(q) below is finite and positive.
  const double q = std::clamp(gen.uniform(), 1e-6, 1 - 1e-6);

  animal.treatmentStartDay = std::max(0.0, options.treatmentStartDay);
  animal.humaneEndpointMm3 = std::max(200.0, options.humaneEndpointMm3);
  animal.baselineWeightG = std::clamp(20.4 + 1.15 * o, 16.5, 25.5);
  animal.baselineVolumeMm3 = std::max(22.0, 68 * dmath::exp(0.16 * animal.zBurden));
  animal.preTxGrowthPerDay = std::max(0.045, 0.112 * dmath::exp(0.14 * animal.zBurden));
  // A smaller effect means a stronger brake: effect 0.72 with zero response gives 0.28 * 0.135 =
  // 0.0378, slowing growth from 0.112 to about 0.074 a day. An effect above 1 speeds growth up
  // instead.
  const double brake = g == 0 ? 0.0 : (1 - std::min(1.6, effect)) * 0.135 + 0.022 * animal.zResponse;
  animal.postTxGrowthPerDay = std::clamp(animal.preTxGrowthPerDay - brake, -0.085, 0.22);

  // Finds the first half-day on which the volume reaches the limit. The start day, baseline volume
  // and both growth rates must be set by now, because volumeAtDay reads them. Counting whole steps
  // avoids accumulated rounding.
  for (int step = 1; 0.5 * step <= lastDay; ++step) {
    if (animal.volumeAtDay(0.5 * step) >= animal.humaneEndpointMm3) {
      animal.humaneEndpointDay = 0.5 * step;
      break;
    }
  }

  const double scale = 78 * dmath::exp(-0.34 * animal.zFrailty - 0.18 * std::max(0.0, dmath::log(effect + 0.25)));
  // Turns the uniform draw into a survival time and rounds it to half days. With scale 78 and q =
  // 0.5 the time is about 59.9, doubled and rounded to 120, so day 60.
  const double death = roundHalfUp(2 * scale * dmath::pow(-dmath::log(q), 0.72)) / 2;
  // Deaths before day 3 or after the last day are dropped, not moved to the boundary.
  if (death >= 3 && death <= lastDay) animal.spontaneousMortalityDay = death;

  ExitReason eventReason = ExitReason::AliveCensored;
  // On a tie the humane endpoint wins.
  if (animal.humaneEndpointDay &&
      (!animal.spontaneousMortalityDay || *animal.humaneEndpointDay <= *animal.spontaneousMortalityDay)) {
    animal.eventDay = animal.humaneEndpointDay;
    eventReason = ExitReason::HumaneEndpoint;
  } else if (animal.spontaneousMortalityDay) {
    animal.eventDay = animal.spontaneousMortalityDay;
    eventReason = ExitReason::SpontaneousMortality;
  }

  const std::optional<double> harvest =
      options.scheduledHarvestDay ? std::optional(std::max(1.0, *options.scheduledHarvestDay)) : std::nullopt;
  // A harvest planned after the last day has no effect: the animal leaves on the last day as alive
  // and censored.
  animal.exitDay = harvest ? std::min(lastDay, *harvest) : lastDay;
  animal.exitReason = harvest && *harvest <= lastDay ? ExitReason::ScheduledHarvest : ExitReason::AliveCensored;
  // An event on the exit day itself takes precedence over harvest. A later event does not change
  // the exit but stays in eventDay: harvest on day 21 and an event on day 30 leave exitDay at 21.
  if (animal.eventDay && *animal.eventDay <= animal.exitDay) {
    animal.exitDay = *animal.eventDay;
    animal.exitReason = eventReason;
  }
  return animal;
}

// Calls make for each group and animal in order. A code that does not normalise still yields one
// empty list per group, so callers can index by group; a negative group count yields no lists.
template <class Animal, class Make>
std::vector<std::vector<Animal>> perGroup(std::string_view code, int groups, int animals, Make make) {
  const auto normalized = normalizeCohortCode(code);
  std::vector<std::vector<Animal>> out(static_cast<std::size_t>(std::max(0, groups)));
  if (!normalized) return out;
  for (int g = 0; g < groups; ++g) {
    for (int k = 0; k < animals; ++k) out[g].push_back(make(*normalized, g, k));
  }
  return out;
}

template <class Animal>
CohortSelectionOf<Animal> select(std::span<const Animal> animals, int n, std::string_view assayZh,
                                 std::string_view assayEn) {
  const int pool = static_cast<int>(animals.size());
  const int count = std::clamp(n, 0, pool);
  CohortSelectionOf<Animal> out;
  out.enrolledCount = pool;
  for (int i = 0; i < pool; ++i) {
    (i < count ? out.selectedIds : out.excludedIds).push_back(animals[i].subjectId);
    if (i < count) out.selected.push_back(animals[i]);
  }
  // With nothing selected there is no first or last id, so a dash stands in for both.
  const std::string first = count > 0 ? out.selectedIds.front() : "—";
  const std::string last = count > 0 ? out.selectedIds.back() : "—";
  const std::string zh(assayZh);
  const std::string en(assayEn);
  const std::string nText = std::to_string(count);
  const std::string poolText = std::to_string(pool);
  const std::string restText = std::to_string(pool - count);
  // An empty pool also comes here, as 0 of 0, and is worded as complete inclusion.
  if (count == pool) {
    out.ruleSummaryZh = zh + "纳入该组全部 " + nText + " 只入组动物（" + first + "–" + last + "）";
    out.ruleSummaryEn = en + " included all " + nText + " enrolled animals (" + first + "–" + last + ")";
  } else {
    out.ruleSummaryZh = zh + "按入组编号顺序纳入前 " + nText + "/" + poolText + " 只代表性子集（" + first + "–" + last +
                        "；其余 " + restText + " 只未进入本检测子集）";
    out.ruleSummaryEn = en + " enrolled the consecutive pre-specified subset of " + nText + "/" + poolText +
                        " animals (" + first + "–" + last + "; remaining " + restText +
                        " assigned to non-imaging/parallel endpoints)";
  }
  return out;
}

}  // namespace

// The switch has no default, so compilers can warn when a new reason is not handled. AliveCensored
// breaks out to the final return.
std::string_view exitReasonText(ExitReason reason) {
  switch (reason) {
    case ExitReason::HumaneEndpoint: return "humane-endpoint";
    case ExitReason::SpontaneousMortality: return "spontaneous-mortality";
    case ExitReason::ScheduledHarvest: return "scheduled-harvest";
    case ExitReason::AliveCensored: break;
  }
  return "alive-censored";
}

// Grows exponentially at the first rate up to the treatment day and at the second after it, then
// damps large values. Only the later phase has a floor, 4, which matters when the second rate is
// negative.
double TimelineAnimal::volumeAtDay(double day) const {
  const double t = std::max(0.0, day);
  const double s = treatmentStartDay;
  const double v0 = baselineVolumeMm3 * dmath::exp(preTxGrowthPerDay * std::min(t, s));
  if (t <= s) return kCapacity * v0 / (kCapacity + 0.18 * v0);
  const double v1 = v0 * dmath::exp(postTxGrowthPerDay * (t - s));
  return std::max(4.0, kCapacity * v1 / (kCapacity + 0.22 * v1));
}

// Days before 0 count as day 0 here too, so weight never falls below baseline before the study.
double TimelineAnimal::bodyWeightAtDay(double day) const {
  const double t = std::max(0.0, day);
  // Loss starts above a volume of 600: at 2000 an animal of zero frailty loses 1.35 g. Limiting
  // frailty at -1.5 keeps the factor at 0.825 or more, so a tumour never adds weight.
  const double tumourLoss = std::max(0.0, (volumeAtDay(t) - 600) / 1400) * (1.35 + 0.35 * std::max(-1.5, zFrailty));
  return std::max(13.5, baselineWeightG + 1.8 * (1 - dmath::exp(-0.035 * t)) - tumourLoss);
}

// The event day itself still counts. This looks at eventDay, not exitDay, so harvest does not end
// measurability here.
bool TimelineAnimal::isMeasurableAtDay(double day) const { return !eventDay || day <= *eventDay; }

std::vector<std::vector<CohortAnimal>> cohortLatents(std::string_view code, int groups, int animals) {
  return perGroup<CohortAnimal>(code, groups, animals, latentAnimal);
}

std::vector<std::vector<TimelineAnimal>> cohortTimeline(std::string_view code, int groups, int animals,
                                                        const TimelineOptions& options) {
  // Capturing the options by reference is enough, because perGroup finishes all its calls before
  // it returns.
  return perGroup<TimelineAnimal>(code, groups, animals, [&options](const std::string& c, int g, int k) {
    return timelineAnimal(c, g, k, options);
  });
}

CohortSelection selectSubset(std::span<const CohortAnimal> animals, int n, std::string_view assayZh,
                             std::string_view assayEn) {
  return select(animals, n, assayZh, assayEn);
}

TimelineSelection selectSubset(std::span<const TimelineAnimal> animals, int n, std::string_view assayZh,
                               std::string_view assayEn) {
  return select(animals, n, assayZh, assayEn);
}

}  // namespace tsy::board
