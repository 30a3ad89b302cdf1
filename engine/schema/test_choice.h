// Data kinds and the rule that decides which tests suit a design: the options the style form
// lists, the automatic choice, and why an unsuitable test is disabled.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy::stats {

// One kind of analysed variable, shared with the statistical chart and table import.
struct DataKind {
  std::string_view id;
  std::string_view label;
  std::string_view spread;  // which dispersion parameter a group carries: sd, cv, dispersion, sigma
  bool integer;
  bool bounded;
  bool exact;               // exact-moment simulation possible
  bool ratio;               // ratio scale: normalisation to the control is allowed
  std::string_view example;
};

// continuous, positive, percent, count, score, composition.
std::span<const DataKind> dataKinds();
// The kind with this id, or nothing.
const DataKind* findDataKind(std::string_view id);

// A test the form can offer.
struct TestOption {
  std::string_view id;
  std::string_view label;
};

// Every test id in form order, framed by "auto" first and "none" last.
std::span<const TestOption> allTestOptions();

// The tests that suit a design, in the order offered; empty for compositional data and for
// fewer than two groups.
std::vector<TestOption> testOptions(std::string_view kind, std::size_t groupCount, bool paired);

// The test used for strategy "auto", "parametric" or "nonparametric" (anything else is auto).
std::optional<TestOption> chooseTest(std::string_view kind, std::size_t groupCount, bool paired,
                                     std::string_view strategy);

// Why the form disables a test id for this design; empty when it suits (and for auto and none).
std::string unsuitableReason(std::string_view testId, std::string_view kind, std::size_t groupCount, bool paired);

// A stored test id that no longer suits the design becomes "auto".
std::string keepSuitableTest(std::string_view testId, std::string_view kind, std::size_t groupCount, bool paired);

}  // namespace tsy::stats
