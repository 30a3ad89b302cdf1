// p-value text and significance marks.
#include "stats/p_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tsy::stats {
namespace {

// Feeds tables of p values and their expected text through the p-value formatters, one loop per
// function, then checks comparison labels one by one. Many inputs sit on a cutoff or just beside
// it, because a changed comparison or rounding step shows up there first. Each loop streams its
// input into the failure message, so a failing row can be found without a debugger.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case { double p; const char* text; };

// The cutoff is tested before rounding: 0.00099994 is below 0.001, so it gets four decimals and
// prints "0.0010", while 0.99949 stays below 0.9995 and prints "0.999".
TEST(PText, FormatP) {
  for (const Case& c : std::vector<Case>{{0.00005, "< 0.0001"}, {0.9996, "> 0.999"}, {0.9995, "> 0.999"},
                                         {0.0004, "0.0004"},    {0.0123, "0.012"},    {0.00099994, "0.0010"},
                                         {0.0001, "0.0001"},    {0.0125, "0.013"},    {0.04449, "0.044"},
                                         {0.99949, "0.999"},    {0, "< 0.0001"},      {kNaN, "—"},
                                         {-0.1, "—"}}) {
    EXPECT_EQ(formatP(c.p), c.text) << c.p;
  }
}

// The "sci" rows cover the carry: 9.996e-5 has digits 9996, so 999 rounds up to 100 and the
// exponent moves from -5 to -4.
TEST(PText, Styled) {
  struct Styled { double p; const char* style; const char* text; };
  for (const Styled& c : std::vector<Styled>{
           {0.0123, "prism", "0.012"},    {0.00005, "prism", "< 0.0001"}, {0.0123, "unknown", "0.012"},
           {0.0009, "journal", "< 0.001"}, {0.995, "journal", "> 0.99"},   {0.0042, "journal", "0.004"},
           {0.0456, "journal", "0.05"},   {0.125, "journal", "0.13"},      {0, "sci", "< 1.00e-300"},
           {1.2449e-6, "sci", "1.24e-6"},  {1.245e-6, "sci", "1.24e-6"} /* the double lies below the tie */,
           {1.2451e-6, "sci", "1.25e-6"}, {9.9951e-91, "sci", "1.00e-90"},   {9.996e-5, "sci", "1.00e-4"},
           {3e-12, "sci", "3.00e-12"},     {5e-324, "sci", "5.00e-324"} /* below 1e-90: shortest digits */,   {0.99995, "sci", "1.0000"},
           {0.0123, "sci", "0.0123"},      {0.001, "sci", "0.0010"},       {kInf, "prism", "—"},
           {kNaN, "sci", "—"},             {-1, "journal", "—"}}) {
    EXPECT_EQ(formatPStyled(c.p, c.style), c.text) << c.p << " " << c.style;
  }
}

TEST(PText, StarsAndLabels) {
  for (const Case& c : std::vector<Case>{{0.00009, "****"}, {0.0001, "***"}, {0.0009, "***"}, {0.001, "**"},
                                         {0.0099, "**"}, {0.01, "*"}, {0.0499, "*"}, {0.05, "ns"},
                                         {0.7, "ns"}, {kNaN, ""}, {-0.01, ""}}) {
    EXPECT_EQ(significanceStars(c.p), c.text) << c.p;
  }
  // A pLabel other than "value" gives the stars. With "value", the equals sign appears only when
  // formatP returned a plain number.
  EXPECT_EQ(comparisonLabel(0.003, "stars"), "**");
  EXPECT_EQ(comparisonLabel(0.0123, "value"), "P = 0.012");
  EXPECT_EQ(comparisonLabel(0.00001, "value"), "P < 0.0001");
  EXPECT_EQ(comparisonLabel(0.9999, "value"), "P > 0.999");
}

}  // namespace
}  // namespace tsy::stats
