// From a latent standard normal draw to one value of a data kind: the shapes of the sampled
// continuous kinds, the beta quantile of bounded kinds (tabulated for large groups) and the
// count quantile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/schema/test_choice.h"

namespace tsy::statchart {

// The divisor that gives the bimodal shape 0.82 tanh(2.5 z) + 0.42 z unit variance.
double bimodalDivisor();

// A latent clamped to [-6.5, 6.5] and mapped to the zero-mean, unit-variance shape ("skewed",
// "heavy" or "bimodal"; anything else returns z unchanged). w: the skew of the log-normal.
double shapedLatent(double z, const std::string& shape, double skew);

// The value at probability u of a beta on [lo, hi] with mean m and sd s: lo or hi when the mean
// sits at an end, the mean itself when the sd is not positive, and the end the mass would pile
// on when the sd is too large for any beta.
double betaQuantile(double u, double m, double s, double lo, double hi);

// The smallest k >= 0 with F(k) >= u: Poisson of the mean when dispersion <= 1.0005, else the
// negative binomial with variance mean * dispersion. A mean that is not positive gives 0.
double countQuantile(double u, double mean, double dispersion);

// What the latents of one group become for one (mean, spread): spread is the sd for the sd kinds
// and for positive data (whose cv is spread / mean), the dispersion for counts.
class LatentMap {
 public:
  LatentMap(const stats::DataKind& kind, const std::string& shape, double mean, double spread, double lower,
            double upper, std::size_t groupSize);
  // The unrounded value of latent z.
  double operator()(double z) const;

 private:
  double direct(double z) const;

  const stats::DataKind& kind_;
  std::string shape_;
  double mean_;
  double spread_;
  double lo_ = 0;  // the beta's range
  double hi_ = 0;
  double logMean_ = 0;  // positive: ln mean - a/2 and sqrt(a)
  double logSd_ = 0;
  std::vector<double> table_;  // beta quantiles at 257 latents over [-5.5, 5.5], for large groups
};

}  // namespace tsy::statchart
