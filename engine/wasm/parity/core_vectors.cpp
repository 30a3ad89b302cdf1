// Answers a list of core computations natively, for comparison with the WebAssembly build.
// Reads {"cases": [...]} on standard input and writes {"results": [...]}; doubles travel as
// the hexadecimal text of their 64 bits so that the comparison is bit for bit.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/provenance/canonical_text.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/sha256.h"
#include "engine/random/dmath.h"
#include "engine/random/random_generator.h"
#include "engine/random/seed_code.h"
#include "engine/text/bits.h"
#include "engine/text/number_text.h"

using nlohmann::json;

namespace {

// Reads the hex digits as a 64-bit integer and reinterprets those bits as a double, without any
// rounding: "3ff0000000000000" is 1.0.
double fromHex(const json& v) { return tsy::bitCast<double>(std::stoull(v.get<std::string>(), nullptr, 16)); }

std::string toHex(double x) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto bits = tsy::bitCast<std::uint64_t>(x);
  std::string out(16, '0');
  // Takes four bits at a time from the top: i = 0 shifts by 60 and i = 15 by 0. All 16 digits are
  // written, so leading zeros stay and equal bits give equal text. 1.0 begins with 3, f, f.
  for (int i = 0; i < 16; ++i) out[i] = kHex[(bits >> (60 - 4 * i)) & 0xF];
  return out;
}

// Runs a list of draws on one generator. Each result depends on the draws before it, so reordering
// or dropping an entry changes the ones that follow.
json draws(const json& c) {
  std::vector<std::string> names;
  for (const json& n : c["names"]) names.push_back(n.is_number() ? tsy::numberText(n.get<double>()) : n.get<std::string>());
  tsy::RandomGenerator g = tsy::RandomStream(c["seed"], c["module"], c["version"]).stream(std::span<const std::string>(names));
  json out = json::array();
  for (const json& d : c["draws"]) {
    const std::string op = d[0];
    if (op == "nextU64") {
      const std::uint64_t v = g.nextU64();
      // Writes the two 32-bit halves in decimal, high before low, which are the same halves that
      // tsy_next_hi hands out.
      out.push_back(std::to_string(v >> 32) + ":" + std::to_string(v & 0xFFFFFFFFu));
    } else if (op == "u32") {
      out.push_back(std::to_string(g.u32()));
    } else if (op == "uniform") {
      out.push_back(toHex(g.uniform()));
    } else if (op == "quantile") {
      out.push_back(toHex(g.quantile()));
    } else if (op == "range") {
      out.push_back(toHex(g.range(fromHex(d[1]), fromHex(d[2]))));
    } else if (op == "int") {
      out.push_back(toHex(static_cast<double>(g.uniformInt(fromHex(d[1])))));
    } else if (op == "normal") {
      out.push_back(toHex(g.normal(fromHex(d[1]), fromHex(d[2]))));
    } else if (op == "logNormal") {
      out.push_back(toHex(g.logNormal(fromHex(d[1]), fromHex(d[2]))));
    } else if (op == "exponential") {
      out.push_back(toHex(g.exponential(fromHex(d[1]))));
    } else if (op == "gamma") {
      out.push_back(toHex(g.gamma(fromHex(d[1]), fromHex(d[2]))));
    } else if (op == "poisson") {
      out.push_back(toHex(static_cast<double>(g.poisson(fromHex(d[1])))));
    } else if (op == "fillNormal") {
      // The count is a plain JSON number, while the mean and the deviation are hex text. Each
      // value is appended on its own, so a fill of 3 adds three results and not one.
      std::vector<double> values(d[1].get<std::size_t>());
      g.fillNormal(std::span(values), fromHex(d[2]), fromHex(d[3]));
      for (double v : values) out.push_back(toHex(v));
    } else if (op == "fillUniform") {
      std::vector<double> values(d[1].get<std::size_t>());
      g.fillUniform(std::span(values));
      for (double v : values) out.push_back(toHex(v));
    } else if (op == "shuffle") {
      // Shuffles the numbers 0 to n - 1, so the result shows the permutation itself. It is
      // appended as one nested array.
      std::vector<int> items(d[1].get<std::size_t>());
      for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
      g.shuffle(std::span(items));
      out.push_back(items);
    }
  }
  return out;
}

json answer(const json& c) {
  const std::string op = c["op"];
  const json& a = c["args"];
  using namespace tsy;
  if (op == "log") return toHex(dmath::log(fromHex(a[0])));
  if (op == "exp") return toHex(dmath::exp(fromHex(a[0])));
  if (op == "pow") return toHex(dmath::pow(fromHex(a[0]), fromHex(a[1])));
  if (op == "sin") return toHex(dmath::sin(fromHex(a[0])));
  if (op == "cos") return toHex(dmath::cos(fromHex(a[0])));
  if (op == "normalQuantile") return toHex(dmath::normalQuantile(fromHex(a[0])));
  if (op == "logGamma") return toHex(dmath::logGamma(fromHex(a[0])));
  if (op == "numberText") return numberText(fromHex(a[0]));
  if (op == "fixedText") return fixedText(fromHex(a[0]), a[1].get<int>());
  if (op == "roundHalfUp") return toHex(roundHalfUp(fromHex(a[0])));
  if (op == "sha256Hex") return sha256Hex(a[0].get<std::string>());
  // This parse throws on malformed text, unlike canonicalTextOfJson in the bindings, so the cases
  // must hold valid JSON.
  if (op == "canonicalText") return canonicalText(json::parse(a[0].get<std::string>()));
  if (op == "codeFromText") return codeFromText(a[0].get<std::string>());
  if (op == "checkCode") return checkCode(a[0].get<std::string>(), a[1].get<std::string>(), a[2].get<std::string>(), a[3].get<std::string>(), a[4].get<std::string>());
  if (op == "normalizeSeedCode") {
    const auto code = normalizeSeedCode(a[0].get<std::string>());
    // A rejected code is answered with null, as in the bindings, so the two sides can be compared
    // directly.
    return code ? json(*code) : json(nullptr);
  }
  if (op == "draws") return draws(a[0]);
  // The message takes the place of a result, so the list keeps one entry per case and the
  // positions still match.
  return "unknown op " + op;
}

}  // namespace

// Reads the whole input before parsing and answers the cases in their order. The results carry no
// names, so a reader has to pair them with the cases by position.
int main() {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const json request = json::parse(input);
  json results = json::array();
  for (const json& c : request["cases"]) results.push_back(answer(c));
  std::cout << json{{"results", results}}.dump() << '\n';
  return 0;
}
