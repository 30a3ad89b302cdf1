/*
 * Turns names into seeded generators and implements the longer draws. A stream joins its name
 * parts, hashes them with the seed code, module and version, and seeds a generator with the
 * digest. Each draw then advances that generator's state, so the number and order of draws are
 * part of the result: adding, dropping or swapping one changes all that follow.
 */
#include "engine/random/random_generator.h"

#include "engine/base/failure.h"
#include "engine/provenance/sha256.h"
#include "engine/text/number_text.h"

namespace tsy {

RandomGenerator::RandomGenerator(std::span<const std::uint8_t> seed) {
  if (seed.size() != 32) throw InternalFault("Rng seed must be 32 bytes");
  for (int w = 0; w < 4; ++w) {
    std::uint64_t word = 0;
    // Counting down from byte 7 makes the first byte of each group the least significant.
    for (int b = 7; b >= 0; --b) word = (word << 8) | seed[static_cast<std::size_t>(w * 8 + b)];
    s_[static_cast<std::size_t>(w)] = word;
  }
  // xoshiro must not start from the all-zero state, which it never leaves.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 0x7F4A7C159E3779B9ULL;
}

double RandomGenerator::gamma(double shape, double scale) {
  if (!(shape > 0)) throw InternalFault("gamma: shape must be > 0");
  if (shape < 1) {
    // For shape below 1, a draw at shape + 1 is multiplied by u^(1/shape). The inner gamma draw
    // comes before u, and quantile is never 0, so the logarithm stays finite.
    const double boosted = gamma(shape + 1, 1);
    return scale * boosted * dmath::exp(dmath::log(quantile()) / shape);
  }
  // Candidates are d * v with v = (1 + c * x)^3. For shape 2, d = 1.667 and c = 0.258, so x = 0.5
  // gives v near 1.44 and a result near 2.4.
  const double d = shape - 1.0 / 3.0;
  const double c = 1 / std::sqrt(9 * d);
  while (true) {
    const double x = dmath::normalQuantile(quantile());
    double v = 1 + c * x;
    // Rejects before u is drawn, so this path uses one output, not two.
    if (v <= 0) continue;
    v = v * v * v;  // evaluated left to right: (v * v) * v
    const double u = quantile();
    // x^4 is ((x * x) * x) * x and x^2 is x * x, both left to right.
    if (u < 1 - 0.0331 * (x * x * x * x)) return scale * d * v;
    // The exact test, needed only when the cheap bound above has not accepted.
    if (dmath::log(u) < 0.5 * (x * x) + d * (1 - v + dmath::log(v))) return scale * d * v;
  }
}

std::int64_t RandomGenerator::poisson(double lambda) {
  if (!(lambda >= 0)) throw InternalFault("poisson: lambda must be >= 0");
  if (lambda == 0) return 0;
  if (lambda < 10) {
    // Counts how many uniforms can be multiplied before the product falls to exp(-lambda). With
    // lambda 2 the limit is 0.135; draws 0.6, 0.5, 0.4 give 0.6, 0.3, 0.12, so k = 2.
    const double limit = dmath::exp(-lambda);
    std::int64_t k = 0;
    double p = uniform();
    while (p > limit) {
      ++k;
      p *= uniform();
    }
    return k;
  }
  const double s = std::sqrt(lambda);
  const double lg = dmath::log(lambda);
  const double b = 0.931 + 2.53 * s;
  const double a = -0.059 + 0.02483 * b;
  const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
  const double vr = 0.9277 - 3.6224 / (b - 2);
  while (true) {
    const double u = uniform() - 0.5;
    const double v = quantile();
    // Distance of u from the nearer end of its range. It is 0 when u = -0.5; k is then minus
    // infinity and is rejected by k < 0 before any cast.
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((2 * a / us + b) * u + lambda + 0.43);
    if (us >= 0.07 && v <= vr) return static_cast<std::int64_t>(k);
    if (k < 0 || (us < 0.013 && v > us)) continue;
    // us^2 is us * us; the sums run left to right.
    if (dmath::log(v) + dmath::log(invAlpha) - dmath::log(a / (us * us) + b) <=
        -lambda + k * lg - dmath::logGamma(k + 1)) {
      return static_cast<std::int64_t>(k);
    }
  }
}

void RandomGenerator::fillNormal(std::span<double> out, double mu, double sigma) {
  for (double& x : out) x = mu + sigma * dmath::normalQuantile(quantile());
}

void RandomGenerator::fillNormal(std::span<float> out, double mu, double sigma) {
  // Computed in double and narrowed last, so a float fill uses the same draws as a double fill.
  for (float& x : out) x = static_cast<float>(mu + sigma * dmath::normalQuantile(quantile()));
}

void RandomGenerator::fillUniform(std::span<double> out) {
  for (double& x : out) x = uniform();
}

void RandomGenerator::fillUniform(std::span<float> out) {
  for (float& x : out) x = static_cast<float>(uniform());
}

StreamName::StreamName(double number) : text_(numberText(number)) {}

RandomGenerator RandomStream::stream(std::initializer_list<StreamName> names) const {
  if (names.size() == 0) throw InternalFault("stream name is required");
  std::string joined;
  for (const StreamName& name : names) {
    // Compares addresses, not texts, so a later part equal to the first still gets its separator.
    if (&name != names.begin()) joined += '/';
    joined += name.text();
  }
  return fromJoinedName(joined);
}

RandomGenerator RandomStream::stream(std::span<const std::string> names) const {
  if (names.empty()) throw InternalFault("stream name is required");
  std::string joined = names[0];
  for (std::size_t i = 1; i < names.size(); ++i) {
    joined += '/';
    joined += names[i];
  }
  return fromJoinedName(joined);
}

// Zero bytes between the fields keep "ab", "c" and "a", "bc" from hashing the same input. The
// 32-byte digest is exactly the seed length the constructor demands.
RandomGenerator RandomStream::fromJoinedName(std::string_view joined) const {
  Sha256 hash;
  const char zero = '\0';
  hash.update(seedCode_);
  hash.update(std::string_view(&zero, 1));
  hash.update(moduleId_);
  hash.update(std::string_view(&zero, 1));
  hash.update(algoVersion_);
  hash.update(std::string_view(&zero, 1));
  hash.update(joined);
  const Sha256::Digest digest = hash.finish();
  return RandomGenerator(digest);
}

RandomGenerator generatorFromText(std::string_view text) { return RandomGenerator(Sha256::of(text)); }

}  // namespace tsy
