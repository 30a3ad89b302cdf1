// Distribution functions against R (stats/reference/distributions.R prints every row below).
#include "stats/distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tsy::stats {
namespace {

// Infinite arguments pin the limits of the tails, which must come out as exactly 0 or 1 and not
// merely close to them.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so results that should be NaN are checked with std::isnan and
// not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// |got - want| <= tol * |want| (exact match required for want = 0).
::testing::AssertionResult closeRel(double got, double want, double tol) {
  // The equality test comes first because equal infinities would give inf - inf = NaN, and a
  // comparison with NaN is false. For the same reason a NaN result fails both tests. With want =
  // 0.5 and tol = 1e-12 the allowed gap is 5e-13, so the bound shrinks with the expected value and
  // tiny tails are held to as many digits as large ones.
  if (got == want || std::fabs(got - want) <= tol * std::fabs(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << " want " << want << " rel error "
                                       << std::fabs(got - want) / std::fabs(want);
}

// Every relative error below is 1e-12 except where a comment explains the looser bound.
TEST(Distributions, GammaQMatchesR) {
  // The tolerance sits in each row because conditioning depends on a and x. Two rows can be
  // checked by hand: Q(1, 1) = exp(-1) = 0.36788, and Q(0.5, 2) = 0.0455 is the two-sided normal p
  // at z = 2. The pairs (10, 3) and (10, 12) lie on either side of x = a.
  struct Case { double a, x, q, tol; };
  const std::vector<Case> cases = {
      {0.5, 0.10000000000000001, 0.65472084601857694, 1e-12},
      {0.5, 2, 0.045500263896358473, 1e-12},
      {1, 1, 0.36787944117144233, 1e-12},
      {2.5, 1.7, 0.6385699231037949, 1e-12},
      {3, 10, 0.0027693957155115767, 1e-12},
      {10, 3, 0.99889751186988451, 1e-12},
      {10, 12, 0.24239216167051233, 1e-12},
      {50, 45, 0.75319796559982977, 1e-12},
      {0.10000000000000001, 5, 0.00014393896584673408, 1e-12},
      {7.2999999999999998, 0.20000000000000001, 0.99999999928614203, 1e-12},
      // logGamma(0.001) walks down from 6.001, whose rounding leaves 3e-13 absolute error in
      // lnGamma; 1 - P then magnifies it by 1/Q = 160.
      {0.001, 0.001, 0.0063123532911397093, 1e-10},
      // -x + a ln x - lnGamma(a) cancels from about 1000 to 1: each term's last bit (2e-13)
      // reaches the result through exp.
      {200, 180, 0.92514196501584045, 5e-12},
      {4, 60, 3.3153025398645302e-22, 1e-12},
  };
  // EXPECT_TRUE does not stop the test, so one run reports each failing row, and the streamed
  // arguments tell which row it was.
  for (const Case& c : cases) EXPECT_TRUE(closeRel(gammaQ(c.a, c.x), c.q, c.tol)) << c.a << ", " << c.x;
}

// One struct serves both directions. In the inverse table the field x carries the probability and
// value carries the x that should come back.
TEST(Distributions, IncompleteBetaAndInverseMatchR) {
  struct Case { double a, b, x, value; };
  // Some rows have simple closed forms. I_x(1, 1) = x, so 0.37 returns 0.37. I_0.4(2, 3) is the
  // chance of at least 2 successes in 4 trials at 0.4, or 1 - 0.1296 - 0.3456 = 0.5248. The two
  // (0.5, 0.5) rows at 0.1 and 0.9 are mirror images and add up to 1.
  const std::vector<Case> beta = {
      {2, 3, 0.40000000000000002, 0.52480000000000004},
      {0.5, 0.5, 0.10000000000000001, 0.20483276469913345},
      {0.5, 0.5, 0.90000000000000002, 0.79516723530086664},
      {5, 0.5, 0.96999999999999997, 0.59034918810134451},
      {10, 20, 0.29999999999999999, 0.36400408107194376},
      {30, 40, 0.45000000000000001, 0.6447480085585674},
      {1, 1, 0.37, 0.37},
      {0.20000000000000001, 3, 0.01, 0.52375457086622756},
      {100, 100, 0.55000000000000004, 0.92161206728777967},
      {2.5, 0.5, 0.999, 0.94634234530818651},
  };
  for (const Case& c : beta) {
    EXPECT_TRUE(closeRel(incompleteBeta(c.a, c.b, c.x), c.value, 1e-12)) << c.a << ", " << c.b << ", " << c.x;
  }
  // The last row guards the stopping rule of the bisection. I_x(2, 2) = 3x^2 - 2x^3, so p = 1e-6
  // puts x near sqrt(1e-6 / 3) = 5.77e-4. Stopping at an absolute width of 1e-12 would leave a
  // relative error near 2e-9, far over the bound. The row (5, 0.5, 0.05) is x = df / (df + t^2)
  // for df = 10 and t = 2.228.
  const std::vector<Case> inverse = {  // {a, b, p, x}
      {2, 3, 0.29999999999999999, 0.2723839420751053},
      {5, 0.5, 0.050000000000000003, 0.66824359932905075},
      {10, 20, 0.5, 0.32958487942447046},
      {0.5, 0.5, 0.999, 0.99999753260092905},
      {2, 2, 9.9999999999999995e-07, 0.00057746143379203987},
  };
  // Here c.x is the probability passed in, and c.value is the expected x.
  for (const Case& c : inverse) {
    EXPECT_TRUE(closeRel(inverseIncompleteBeta(c.a, c.b, c.x), c.value, 1e-12)) << c.a << ", " << c.b;
  }
}

TEST(Distributions, NormalMatchesR) {
  // The row at -8 needs a lower tail computed directly. Doubles just below 1 are about 1.1e-16
  // apart, so 6.2e-16 obtained as 1 minus the upper part would keep hardly one correct digit.
  const std::vector<std::pair<double, double>> cdf = {
      {-8, 6.2209605742717849e-16},          {-3.5, 0.00023262907903552494},
      {-1.2, 0.11506967022170828},           {-0.10000000000000001, 0.46017216272297101},
      {0.29999999999999999, 0.61791142218895267}, {1.96, 0.97500210485177963},
      {4, 0.99996832875816688},              {7, 0.99999999999872013},
  };
  for (const auto& [z, want] : cdf) EXPECT_TRUE(closeRel(normalCdf(z), want, 1e-12)) << z;
  // The row at 12 can't be met by subtracting from 1, because Phi(12) rounds to 1 and the
  // difference would be 0. The row with a negative z checks that only the magnitude counts.
  const std::vector<std::pair<double, double>> twoSided = {
      {0.5, 0.61707507745197387}, {-1.959963984540054, 0.050000000000000024},
      {3, 0.0026997960632601892}, {6, 1.9731752900753962e-09}, {12, 3.5529642241553581e-33},
  };
  for (const auto& [z, want] : twoSided) EXPECT_TRUE(closeRel(normalTwoSidedP(z), want, 1e-12)) << z;
}

TEST(Distributions, StudentFAndChiSquareMatchR) {
  struct T { double t, df, p; };
  // With df = 1 the p-value has the closed form 1 - (2 / pi) * atan(t), which gives 0.9682 at t =
  // 0.05. The rows with df = 2.5 and 1000.5 hold the function to fractional degrees of freedom.
  for (const T& c : std::vector<T>{{2.1000000000000001, 3, 0.12656520254968454},
                                   {-0.69999999999999996, 12, 0.49727415379070738},
                                   {4.5, 2.5, 0.029894059008733979},
                                   {1.3, 100, 0.19658946342236619},
                                   {10, 7, 2.1394202890772819e-05},
                                   {0.050000000000000003, 1, 0.96819549748764722},
                                   {3, 1000.5, 0.0027666753871462314}}) {
    EXPECT_TRUE(closeRel(tTwoSidedP(c.t, c.df), c.p, 1e-12)) << c.t << ", " << c.df;
  }
  struct Crit { double alpha, df, t, tol; };
  for (const Crit& c : std::vector<Crit>{
           {0.050000000000000003, 1, 12.706204736174694, 1e-12},
           {0.050000000000000003, 10, 2.2281388519862739, 1e-12},
           // x = df / (df + t^2) is 0.996 here: sqrt(df (1 - x) / x) magnifies x's last bit by 250.
           {0.050000000000000003, 1000, 1.9623390808264076, 1e-12 * 250},
           {0.01, 3, 5.8409093097333544, 1e-12},
           {0.20000000000000001, 7.5, 1.4052118464159529, 1e-12},
           {0.001, 25, 3.7251439497286927, 1e-12},
           {0.0050000000000000001, 8, 3.8325186853443571, 1e-12}}) {
    EXPECT_TRUE(closeRel(tCritical(c.alpha, c.df), c.t, c.tol)) << c.alpha << ", " << c.df;
  }
  struct F { double f, df1, df2, p; };
  // With df1 = 1 an F statistic is the square of a t, so the row (12, 1, 5) equals the two-sided t
  // p-value at sqrt(12) with 5 degrees of freedom.
  for (const F& c : std::vector<F>{{3.2000000000000002, 2, 10, 0.0842909133538738},
                                   {0.5, 4, 20, 0.7360371889109244},
                                   {12, 1, 5, 0.017962884609943948},
                                   {1.1000000000000001, 30, 40, 0.3843996829233054},
                                   {2.5, 3.5, 7.2000000000000002, 0.13770884864211025}}) {
    EXPECT_TRUE(closeRel(fUpperP(c.f, c.df1, c.df2), c.p, 1e-12)) << c.f;
  }
  struct C { double x, df, p; };
  // For even df the tail is a finite sum: x = 10 with df = 4 gives exp(-5) * (1 + 5) = 0.04043.
  for (const C& c : std::vector<C>{{3.8399999999999999, 1, 0.050043521248705224},
                                   {10, 4, 0.040427681994512805},
                                   {0.5, 6, 0.99783850331023749},
                                   {50, 30, 0.012402060718900583},
                                   {150, 120, 0.03307348091130468}}) {
    EXPECT_TRUE(closeRel(chiSquareUpperP(c.x, c.df), c.p, 1e-12)) << c.x;
  }
}

TEST(Distributions, DiscreteDistributionsMatchR) {
  struct P { double k, lambda, value; };
  // The first row by hand is exp(-3) * (1 + 3 + 4.5) = 0.42319, the terms for 0, 1 and 2 events.
  for (const P& c : std::vector<P>{{2, 3, 0.42319008112684348},
                                   {0, 0.5, 0.60653065971263342},
                                   {10, 7.2000000000000002, 0.88667664681658631},
                                   {25, 30, 0.20835736466733293},
                                   {100, 90, 0.86509983623871167}}) {
    EXPECT_TRUE(closeRel(poissonCdf(c.k, c.lambda), c.value, 1e-12)) << c.k;
  }
  struct NB { double k, r, p, value; };
  // At most 3 failures before the 2nd success means at least 2 successes in 5 trials: 1 - 0.07776
  // - 0.2592 = 0.66304. With k = 0 the result is p^r, here 0.7^5 = 0.16807. The row with r = 3.5
  // rules out an implementation that relies on whole-number factorials.
  for (const NB& c : std::vector<NB>{{3, 2, 0.40000000000000002, 0.66304000000000007},
                                     {0, 5, 0.69999999999999996, 0.16806999999999991},
                                     {12, 3.5, 0.25, 0.68153813351653592},
                                     {40, 10, 0.29999999999999999, 0.95976836586080605}}) {
    EXPECT_TRUE(closeRel(negativeBinomialCdf(c.k, c.r, c.p), c.value, 1e-12)) << c.k;
  }
  struct L { double n, k, value; };
  // C(10, 3) = 120 and C(20, 19) = 20, so the values are ln 120 and ln 20. C(6, 0) = 1 has
  // logarithm 0, and a want of 0 leaves no tolerance, so that result must be exactly zero.
  for (const L& c : std::vector<L>{{10, 3, 4.7874917427820458},
                                   {52, 5, 14.770621922970372},
                                   {1000, 500, 689.4672615678511},
                                   {6, 0, 0},
                                   {20, 19, 2.9957322735539909}}) {
    EXPECT_TRUE(closeRel(logChoose(c.n, c.k), c.value, 1e-12)) << c.n << ", " << c.k;
  }
  struct H { double x, N, K, n, p, tol; };
  // For (2, 10, 3, 4) the sum is (3 * 21 + 1 * 7) / 210 = 1/3. The last row asks for 4 successes
  // where the population holds 3, so the tail must be exactly 0.
  for (const H& c : std::vector<H>{
           {3, 20, 7, 5, 0.20678534571723436, 1e-12},
           {1, 20, 7, 5, 0.9169891640866874, 1e-12},
           {8, 50, 10, 12, 3.4696392961873945e-05, 1e-12},
           {5, 30, 10, 10, 0.16874709498397628, 1e-12},
           // logChoose(1000, 200) is about 500: its last bits (1e-13) pass through exp.
           {40, 1000, 100, 200, 8.8535259648609317e-07, 1e-11},
           {15, 1000, 100, 200, 0.93020110898474206, 1e-11},
           {2, 10, 3, 4, 0.33333333333333337, 1e-12},
           {4, 10, 3, 8, 0, 0}}) {
    EXPECT_TRUE(closeRel(hypergeometricUpperP(c.x, c.N, c.K, c.n), c.p, c.tol)) << c.x << " of " << c.N;
  }
}

// Each p has two expected values: what the approximation itself yields and the true quantile. The
// tight bound on the first means that even a more accurate algorithm would fail here, since it
// would change the digits. The row at 0 expects the value for the clamped 1e-12, as the true
// quantile there is minus infinity. The row at 0.02425 sits where Acklam's formula changes from
// its tail branch to its central one.
TEST(Distributions, AcklamFollowsItsFormulaAndItsPublishedAccuracy) {
  struct A { double p, acklam, exact; };
  for (const A& c : std::vector<A>{{0, -7.0344838179376135, -7.0344838253011321},
                                   {1.0000000000000001e-09, -5.9978070152953276, -5.9978070150076865},
                                   {0.01, -2.3263478743880279, -2.3263478740408408},
                                   {0.024250000000000001, -1.9729610490848712, -1.9729610513118845},
                                   {0.20000000000000001, -0.84162123272661848, -0.84162123357291418},
                                   {0.5, 0, 0},
                                   {0.69999999999999996, 0.52440051327929516, 0.52440051270804067},
                                   {0.97999999999999998, 2.0537489090030339, 2.0537489106318221},
                                   {0.99999899999999997, 4.753424313830874, 4.7534243088170891}}) {
    const double got = inverseNormalAcklam(c.p);
    EXPECT_TRUE(closeRel(got, c.acklam, 1e-14)) << c.p;
    EXPECT_TRUE(closeRel(got, c.exact, 1.2e-9)) << c.p;  // Acklam's stated bound is 1.15e-9
  }
  EXPECT_EQ(inverseNormalAcklam(0), inverseNormalAcklam(1e-12));
  EXPECT_EQ(inverseNormalAcklam(1), inverseNormalAcklam(1 - 1e-12));
  // The upper end need not mirror the lower one bit for bit. Storing 1 - 1e-12 as a double can be
  // off by about 5e-17, which is some 5e-5 of the remaining tail, so the bound is much looser than
  // in the table.
  EXPECT_NEAR(inverseNormalAcklam(1), 7.0344838179376135, 1e-4);
  EXPECT_TRUE(std::isnan(inverseNormalAcklam(kNaN)));
}

// These checks use EXPECT_EQ where the answer is exact, so a result one bit away fails.
TEST(Distributions, ExactValuesAtTheEdges) {
  EXPECT_EQ(normalCdf(0), 0.5);
  EXPECT_EQ(normalTwoSidedP(0), 1.0);
  EXPECT_NEAR(normalTwoSidedP(1.959963984540054), 0.05, 1e-12);
  EXPECT_EQ(normalTwoSidedP(2.5), normalTwoSidedP(-2.5));
  EXPECT_EQ(normalCdf(-kInf), 0.0);
  EXPECT_EQ(normalCdf(kInf), 1.0);
  // In terms of x = df / (df + t^2), t = 0 means x = 1 for any positive df, and an infinite t
  // means x = 0. These are the two ends where the incomplete beta is exactly 1 and 0.
  for (double df : {0.5, 1.0, 3.0, 29.5, 1e6}) EXPECT_EQ(tTwoSidedP(0, df), 1.0) << df;
  EXPECT_EQ(tTwoSidedP(kInf, 5), 0.0);
  EXPECT_EQ(tTwoSidedP(-kInf, 5), 0.0);
  // These are three-decimal table values, so the tolerance is half a unit of the last place:
  // 12.7062 against 12.706 differs by 0.0002.
  EXPECT_NEAR(tCritical(0.05, 1), 12.706, 5e-4);
  EXPECT_NEAR(tCritical(0.05, 10), 2.228, 5e-4);
  EXPECT_NEAR(tCritical(0.05, 1000), 1.962, 5e-4);
  EXPECT_EQ(fUpperP(0, 2, 10), 1.0);
  EXPECT_EQ(fUpperP(kInf, 2, 10), 0.0);
  EXPECT_EQ(chiSquareUpperP(0, 3), 1.0);
  EXPECT_EQ(chiSquareUpperP(kInf, 3), 0.0);
  for (double a : {0.001, 0.5, 1.0, 7.0, 300.0}) {
    EXPECT_EQ(gammaQ(a, 0), 1.0) << a;
    EXPECT_EQ(gammaQ(a, -2), 1.0) << a;
    EXPECT_EQ(incompleteBeta(a, 2, 0), 0.0) << a;
    EXPECT_EQ(incompleteBeta(a, 2, 1), 1.0) << a;
  }
  EXPECT_EQ(inverseIncompleteBeta(2, 3, 0), 0.0);
  EXPECT_EQ(inverseIncompleteBeta(2, 3, 1), 1.0);
  // The count is floored, so 2.7 acts as 2 and -0.5 as -1, below the support. Truncating toward
  // zero would turn -0.5 into 0 and return 0.4^2 = 0.16 for the negative binomial instead of 0.
  EXPECT_EQ(poissonCdf(-1, 3), 0.0);
  EXPECT_EQ(poissonCdf(2.7, 3), poissonCdf(2, 3));
  EXPECT_EQ(negativeBinomialCdf(-0.5, 2, 0.4), 0.0);
  EXPECT_EQ(negativeBinomialCdf(3.9, 2, 0.4), negativeBinomialCdf(3, 2, 0.4));
  // Support of (N = 20, K = 7, n = 15) is 2 ... 7.
  EXPECT_EQ(hypergeometricUpperP(2, 20, 7, 15), 1.0);
  // The lower limit is n - (N - K) = 15 - 13 = 2, because only 13 members are not successes. Any x
  // at or below 2 is therefore certain, 8 is impossible, and 7 still has mass because the tail
  // includes x itself.
  EXPECT_EQ(hypergeometricUpperP(0, 20, 7, 15), 1.0);
  EXPECT_EQ(hypergeometricUpperP(8, 20, 7, 15), 0.0);
  EXPECT_GT(hypergeometricUpperP(7, 20, 7, 15), 0.0);
  // More successes than population members is not a distribution, so the result is NaN and not 0
  // or 1.
  EXPECT_TRUE(std::isnan(hypergeometricUpperP(1, 5, 6, 2)));
}

TEST(Distributions, OutOfDomainGivesNaN) {
  // Impossible parameters and NaN arguments must not turn into a plausible p-value. For tCritical
  // both ends of the alpha range, 0 and 1, count as outside the domain.
  const std::vector<double> values = {
      tTwoSidedP(2, 0),         tTwoSidedP(kNaN, 5),    tTwoSidedP(2, -1),     tCritical(0, 5),
      tCritical(1, 5),          tCritical(0.05, 0),     tCritical(kNaN, 5),    fUpperP(1, 0, 3),
      fUpperP(kNaN, 1, 3),      fUpperP(1, 2, -1),      chiSquareUpperP(kNaN, 2), chiSquareUpperP(1, 0),
      normalCdf(kNaN),          normalTwoSidedP(kNaN),  gammaQ(-1, 2),         incompleteBeta(0, 1, 0.5),
      hypergeometricUpperP(kNaN, 10, 3, 4), hypergeometricUpperP(1, 10, 3, 11), poissonCdf(kNaN, 2),
  };
  // The index counts from 0 through the list in reading order, so case 4 is tCritical(1, 5).
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(std::isnan(values[i])) << "case " << i;
}

// The round trip needs no reference values, but an error shared by both functions would cancel
// out. The tables above are what tie each function to the right numbers.
TEST(Distributions, CriticalValueAndTailAreInverse) {
  for (double df : {1.0, 2.5, 9.0, 40.0}) {
    for (double alpha : {0.2, 0.05, 0.001}) {
      EXPECT_TRUE(closeRel(tTwoSidedP(tCritical(alpha, df), df), alpha, 1e-12)) << alpha << ", " << df;
    }
  }
}

}  // namespace
}  // namespace tsy::stats
