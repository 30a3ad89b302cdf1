/*
 * Turns chart parameters into a reproducible sample for each group. designSpec reduces the JSON to
 * a DesignSpec; generate then sends each group to sampleParts, for compositions, or to
 * sampleValues, which draws normal latents and hands them to a GroupSampler. The sampler holds
 * latents and pins fixed while mapping them to values, so exact mode can retry other means and
 * spreads on the same noise. Pins must be applied before values are mapped. The finished groups
 * feed the analysis set and, through numeric, the hash.
 */
#include "modules/stats/generate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "engine/random/dmath.h"
#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"
#include "modules/stats/param_access.h"
#include "modules/stats/sampling.h"
#include "modules/stats/value_domain.h"

namespace tsy::statchart {

using nlohmann::json;

namespace {

constexpr int kMaxIterations = 40;

// Missing keys take the defaults given here. n ends between 1 and 10000; sampleMean relies on the
// lower bound because it divides by the size.
GroupDesign groupDesign(const json& g) {
  GroupDesign d;
  d.uid = textAt(g, "uid");
  d.name = textAt(g, "name");
  d.n = static_cast<int>(std::clamp(roundHalfUp(numberAt(g, "n", 6)), 1.0, 10000.0));
  d.mean = numberAt(g, "mean", 1);
  d.sd = numberAt(g, "sd", 0.15);
  d.cv = numberAt(g, "cv", 15);
  d.dispersion = numberAt(g, "dispersion", 1.5);
  d.locked = flagAt(g, "locked");
  d.lockMean = flagAt(g, "lockMean");
  d.lockSpread = flagAt(g, "lockSpread");
  d.lockedSeed = textAt(g, "lockedSeed");
  d.lockedRho = numberAt(g, "lockedRho");
  for (const json& p : listAt(g, "pins")) {
    Pin pin;
    // A missing index becomes -1, which applyPins skips silently. The upper clamp is one past the
    // last possible index, 9999, so an oversized index is still reported and cannot land on a real
    // point.
    pin.i = static_cast<int>(std::clamp(roundHalfUp(numberAt(p, "i", -1)), -1.0, 10000.0));
    pin.v = numberAt(p, "v");
    pin.manual = flagAt(p, "manual");
    pin.locked = flagAt(p, "locked") || !pin.manual;
    pin.was = numberAt(p, "was", pin.v);
    d.pins.push_back(pin);
  }
  // A share that is not a number becomes 0 but keeps its place, since position ties parts to
  // components.
  for (const json& v : listAt(g, "parts")) d.parts.push_back(v.is_number() ? v.get<double>() : 0.0);
  return d;
}

double sampleMean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// Uses the n - 1 divisor; a single value returns 0, which avoids dividing 0 by 0.
double sampleSd(const std::vector<double>& v, double mean) {
  if (v.size() < 2) return 0;
  double squares = 0;
  for (double x : v) squares += (x - mean) * (x - mean);
  return std::sqrt(squares / static_cast<double>(v.size() - 1));
}

// One group's sampling: its latents, its valid pins and the kind's rounding.
class GroupSampler {
 public:
  // Members initialise in declaration order: latent_ takes the moved vector before pinned_ and
  // pinValue_ read its size, and kind_ comes before step_ and domain_. spec and group are held by
  // reference and must outlive the sampler.
  GroupSampler(const DesignSpec& spec, const GroupDesign& group, std::vector<double> latent)
      : spec_(spec),
        kind_(spec.kind()),
        group_(group),
        latent_(std::move(latent)),
        pinned_(latent_.size(), false),
        pinValue_(latent_.size(), 0),
        step_(displayStep(kind_, spec.decimals)),
        domain_(valueDomain(kind_, spec.decimals, spec.lower, spec.upper)) {
    const bool shaped = spec.mode == "sample" && (kind_.id == "continuous" || kind_.id == "positive");
    shape_ = shaped ? spec.distShape : "auto";
  }

  // Pins replace the drawn values at their index; invalid ones are dropped with a note.
  void applyPins(std::vector<ValueState>& state, std::vector<std::string>& notes) {
    // state must already hold one entry per latent. If two valid pins share an index, the later
    // one wins.
    const std::size_t n = latent_.size();
    for (const Pin& pin : group_.pins) {
      if (pin.i < 0) continue;
      const std::string position = std::to_string(pin.i + 1);
      if (static_cast<std::size_t>(pin.i) >= n) {
        notes.push_back(fillTemplate("「{0}」第 {1} 个点的固定值超出了样本数，已忽略", {group_.name, position}));
        continue;
      }
      const std::string problem = validationSentence(pin.v, kind_, spec_.decimals, spec_.lower, spec_.upper);
      if (!problem.empty()) {
        notes.push_back(fillTemplate("「{0}」第 {1} 个点的固定值 {2} {3}，已忽略",
                                     {group_.name, position, numberText(pin.v), problem}));
        continue;
      }
      pinned_[pin.i] = true;
      pinValue_[pin.i] = pin.v;
      state[pin.i] = pin.manual ? (pin.locked ? ValueState::Both : ValueState::Manual) : ValueState::Locked;
    }
  }

  // The spread the latent map takes for the design's own settings.
  double designSpread() const {
    // cv is a percentage of the mean: cv 12 at mean 2 gives a spread of 0.24.
    if (kind_.id == "positive") return group_.cv / 100 * group_.mean;
    if (kind_.id == "count") return group_.dispersion;
    return group_.sd;
  }

  // Pinned points ignore mean, spread and rounding. The unrounded form serves the search in
  // matchExactly, where rounding would hide small corrections.
  std::vector<double> valuesAt(double mean, double spread, bool rounded) const {
    const LatentMap map(kind_, shape_, mean, spread, spec_.lower, spec_.upper, latent_.size());
    std::vector<double> out(latent_.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = pinned_[i] ? pinValue_[i] : rounded ? displayRound(map(latent_[i])) : map(latent_[i]);
    }
    return out;
  }

  std::size_t freeCount() const { return static_cast<std::size_t>(std::count(pinned_.begin(), pinned_.end(), false)); }

  // Exact moments: moment matching, else mean matching, then whole steps nudged onto the sum.
  // Returns whether the set moments were missed.
  bool matchExactly(std::vector<double>& values) const {
    const std::size_t n = latent_.size();
    const double target = group_.mean;
    const std::size_t free = freeCount();
    // With every point pinned nothing can move, so the result tells only whether the mean is more
    // than half a step off, 0.005 for a step of 0.01.
    if (free == 0) return std::fabs(sampleMean(values) - target) > step_ / 2;

    const double targetSd = n == 1 ? 0 : (kind_.id == "positive" ? group_.cv / 100 * group_.mean : group_.sd);
    const double tolerance = 0.001 * step_;
    std::optional<std::vector<double>> found;
    bool sdMatched = false;
    // The first pass fits mean and SD together. If it fails, the second restarts from the design's
    // settings and fits the mean alone, which counts as a miss unless the group has one value.
    for (const bool matchSd : {true, false}) {
      double m = target;
      double s = targetSd;
      for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        const std::vector<double> raw = valuesAt(m, s, false);
        if (!std::all_of(raw.begin(), raw.end(), [](double v) { return std::isfinite(v); })) break;
        const double mean = sampleMean(raw);
        const double sd = sampleSd(raw, mean);
        if (std::fabs(mean - target) <= tolerance && (!matchSd || n < 2 || std::fabs(sd - targetSd) <= tolerance)) {
          std::vector<double> rounded = valuesAt(m, s, true);
          // The pass ends here either way; if a rounded value breaks the limit, nothing is stored
          // and any remaining pass gets its turn.
          if (std::all_of(rounded.begin(), rounded.end(), [](double v) { return std::fabs(v) <= kValueLimit; })) {
            found = std::move(rounded);
            sdMatched = matchSd || n < 2;
          }
          break;
        }
        // Pinned points do not follow the map, so the free ones carry the whole correction. With 6
        // points, 2 pinned and a mean 0.1 too low, m rises by 0.1 * 6 / 4 = 0.15.
        m += (target - mean) * static_cast<double>(n) / static_cast<double>(free);
        if (matchSd) {
          // A sample SD of zero gives no ratio, so a positive target doubles the spread instead.
          // The clamp limits one round to halving or doubling.
          const double ratio = sd > 0 ? targetSd / sd : (targetSd > 0 ? 2.0 : 1.0);
          s *= std::clamp(ratio, 0.5, 2.0);
        }
        if (kind_.id == "positive" && m <= 0) m = step_;
        if (kind_.id == "percent") {
          const double range = spec_.upper - spec_.lower;
          // Keeps the mean strictly inside the limits, by 0.0001 for 0 to 100, and the spread
          // below the largest SD that this mean allows.
          m = std::clamp(m, spec_.lower + 1e-6 * range, spec_.upper - 1e-6 * range);
          s = std::min(s, 0.999 * maxSdForMean(kind_, m, spec_.lower, spec_.upper));
        }
      }
      if (found) break;
    }
    if (found) values = std::move(*found);

    const double wanted = target * static_cast<double>(n);
    // Counts the display steps missing from the sum: mean 1 over 6 points wants 6, so a rounded
    // sum of 5.98 with step 0.01 gives 2.
    double steps = roundHalfUp((wanted - std::accumulate(values.begin(), values.end(), 0.0)) / step_);
    // Nudging is dropped without a fit, or when it would take more than three steps per free point
    // on average; the return value then reports the miss.
    if (!found || std::fabs(steps) > 3.0 * static_cast<double>(free)) steps = 0;
    const bool nudged = steps != 0;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) {
      if (!pinned_[i]) order.push_back(i);
    }
    // Points farthest from the centre move first. The stable sort leaves ties in index order, so
    // equal input nudges the same points.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::fabs(latent_[a]) > std::fabs(latent_[b]); });
    // The early return above keeps free from being 0 in the modulo, and the limit of four rounds
    // ends the loop when the points are stuck at the domain's ends.
    for (std::size_t visit = 0; visit < 4 * free && steps != 0; ++visit) {
      const std::size_t i = order[visit % free];
      const double direction = steps > 0 ? 1 : -1;
      const double moved = roundToDisplay(values[i] + direction * step_);
      if (moved < domain_.lo || moved > domain_.hi) continue;
      values[i] = moved;
      steps -= direction;
    }
    const double off = std::fabs(wanted - std::accumulate(values.begin(), values.end(), 0.0));
    // Completed nudging leaves at most about half a step, so the sum is tested only when no step
    // was taken.
    return !sdMatched || steps != 0 || (!nudged && off > step_ / 2);
  }

 private:
  double roundToDisplay(double v) const { return kind_.integer ? roundHalfUp(v) : roundDecimals(v, spec_.decimals); }

  double displayRound(double v) const {
    if (std::isnan(v)) return v;
    return std::clamp(roundToDisplay(v), domain_.lo, domain_.hi);
  }

  const DesignSpec& spec_;
  const stats::DataKind& kind_;
  const GroupDesign& group_;
  std::vector<double> latent_;
  std::vector<bool> pinned_;
  std::vector<double> pinValue_;
  double step_;
  ValueDomain domain_;
  std::string shape_;
};

// Each component has its own stream, so adding one leaves the noise of the earlier ones as it was.
// A replicate multiplies the designed shares by log-normal noise, rescales them to 100 and rounds
// by largest remainder, which holds the total where separate rounding could drift. Shares 55, 30
// and 15 with sigma 0 come out unchanged.
void sampleParts(const DesignSpec& spec, const GroupDesign& group, const RandomStream& stream, SampledGroup& out) {
  const std::size_t k = group.parts.size();
  std::vector<RandomGenerator> generators;
  for (std::size_t j = 0; j < k; ++j) generators.push_back(stream.stream({"part", group.uid, j}));
  out.parts.assign(k, std::vector<double>(static_cast<std::size_t>(group.n)));
  std::vector<double> raw(k);
  for (int r = 0; r < group.n; ++r) {
    double sum = 0;
    for (std::size_t j = 0; j < k; ++j) {
      raw[j] = group.parts[j] > 0 ? group.parts[j] * dmath::exp(spec.sigma * generators[j].normal()) : 0;
      sum += raw[j];
    }
    std::vector<double> shares(k, 0);
    // If no component has a positive share, the first takes the full 100 so that the replicate
    // still adds up.
    for (std::size_t j = 0; j < k; ++j) shares[j] = sum > 0 ? raw[j] / sum * 100 : (j == 0 ? 100 : 0);
    const std::vector<double> rounded = largestRemainder(shares, spec.decimals);
    for (std::size_t j = 0; j < k; ++j) out.parts[j][static_cast<std::size_t>(r)] = rounded[j];
  }
}

void sampleValues(const DesignSpec& spec, const GroupDesign& group, const RandomStream& stream, bool pairedTwo,
                  SampledGroup& out, std::vector<std::string>& notes) {
  const std::size_t n = static_cast<std::size_t>(group.n);
  std::vector<double> latent(n);
  // Keyed by uid, a group's noise survives renaming and reordering.
  RandomGenerator z = stream.stream({"z", group.uid});
  for (double& v : latent) v = z.normal();
  const double rho = group.locked ? group.lockedRho : spec.correlation;
  if (pairedTwo && rho > 0) {
    // Both groups open the same subject stream, so replicate i gets the same shared term in each,
    // provided they draw from the same seed.
    RandomGenerator subject = stream.stream({"subject"});
    // The squared weights add to 1 and keep the variance: rho 0.64 gives 0.8 and 0.6, and the two
    // groups' latents correlate at 0.8 * 0.8 = 0.64.
    const double shared = std::sqrt(rho);
    const double own = std::sqrt(1 - rho);
    for (double& v : latent) v = shared * subject.normal() + own * v;
  }
  GroupSampler sampler(spec, group, std::move(latent));
  out.state.assign(n, ValueState::Free);
  sampler.applyPins(out.state, notes);
  // This draw also remains as the result when exact matching finds no fit.
  out.values = sampler.valuesAt(group.mean, sampler.designSpread(), true);
  if (spec.mode == "exact" && spec.kind().exact) out.exactMissed = sampler.matchExactly(out.values);
}

}  // namespace

// An unknown type falls back to positive, so that id has to stay in the kind table.
const stats::DataKind& DesignSpec::kind() const {
  const stats::DataKind* k = stats::findDataKind(type);
  return k != nullptr ? *k : *stats::findDataKind("positive");
}

DesignSpec designSpec(const json& params) {
  DesignSpec d;
  d.type = std::string(kindOf(params).id);
  const std::string shape = textAt(params, "distShape", "auto");
  d.distShape = shape == "skewed" || shape == "heavy" || shape == "bimodal" ? shape : "auto";
  d.varName = textAt(params, "varName");
  d.unit = textAt(params, "unit");
  d.decimals = decimalsOf(params);
  d.lower = numberAt(params, "lower");
  d.upper = numberAt(params, "upper", 100);
  d.mode = textAt(params, "mode") == "exact" ? "exact" : "sample";
  d.paired = flagAt(params, "paired");
  d.correlation = numberAt(params, "correlation");
  d.linked = flagAt(params, "linked");
  d.sigma = numberAt(params, "sigma");
  for (const json& g : listAt(params, "groups")) d.groups.push_back(groupDesign(g));
  // At least 1, so the clamp below has a valid range even without groups. The setting counts from
  // 1: with three groups, 9 is clamped to 3 and stored as index 2.
  const double count = static_cast<double>(std::max<std::size_t>(d.groups.size(), 1));
  d.reference = static_cast<std::size_t>(std::clamp(roundHalfUp(numberAt(params, "reference", 1)), 1.0, count)) - 1;
  for (const json& name : listAt(params, "partNames")) d.partNames.push_back(name.is_string() ? name.get<std::string>() : "");
  for (const json& token : listAt(params, "partLocks")) d.partLocks.push_back(token.is_string() && token == "lock");
  return d;
}

const char* valueStateName(ValueState state) {
  switch (state) {
    case ValueState::Manual: return "manual";
    case ValueState::Locked: return "locked";
    case ValueState::Both: return "both";
    default: return "free";
  }
}

std::shared_ptr<const StatsData> generate(const json& params, const RandomStream& stream) {
  auto data = std::make_shared<StatsData>();
  data->spec = designSpec(params);
  const DesignSpec& spec = data->spec;
  const bool composition = spec.type == "composition";
  // Other designs are drawn without a shared subject term, though the analysis set still receives
  // the paired flag.
  const bool pairedTwo = spec.paired && spec.groups.size() == 2 && !composition;
  for (const GroupDesign& group : spec.groups) {
    // A locked group keeps drawing from the seed it was locked under.
    const RandomStream own = group.locked && !group.lockedSeed.empty()
                                 ? RandomStream(group.lockedSeed, stream.moduleId(), stream.algoVersion())
                                 : stream;
    SampledGroup sampled;
    sampled.uid = group.uid;
    sampled.name = group.name;
    sampled.locked = group.locked;
    if (composition) {
      sampleParts(spec, group, own, sampled);
    } else {
      sampleValues(spec, group, own, pairedTwo, sampled, data->notes);
    }
    data->groups.push_back(std::move(sampled));
  }

  // Filled last, so the analysis reads pinned, rounded and matched values.
  stats::GroupDataset& set = data->analysisSet;
  set.spec.type = spec.type;
  set.spec.unit = spec.unit;
  set.spec.decimals = spec.decimals;
  set.spec.reference = spec.reference;
  set.spec.paired = spec.paired;
  for (const SampledGroup& g : data->groups) set.groups.push_back({g.uid, g.name, g.values, g.parts});
  return data;
}

// The order of groups, components and replicates is part of the hashed content. Two groups with 3
// replicates of 3 components give sizes 3 and 3 and 18 values.
std::vector<NumericLayer> numeric(const StatsData& data) {
  std::vector<std::int32_t> sizes;
  for (const GroupDesign& g : data.spec.groups) sizes.push_back(g.n);
  std::vector<double> values;
  for (const SampledGroup& g : data.groups) {
    values.insert(values.end(), g.values.begin(), g.values.end());
    for (const std::vector<double>& component : g.parts) values.insert(values.end(), component.begin(), component.end());
  }
  // Counts are taken before the vectors are moved into the layers.
  const auto groupCount = static_cast<std::int64_t>(sizes.size());
  const auto valueCount = static_cast<std::int64_t>(values.size());
  std::optional<std::string> unit;
  if (!data.spec.unit.empty()) unit = data.spec.unit;
  return {NumericLayer{"group-sizes", {groupCount}, std::move(sizes), std::nullopt},
          NumericLayer{"values", {valueCount}, std::move(values), unit}};
}

}  // namespace tsy::statchart
