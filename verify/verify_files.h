// File verification: what each given file states about its origin, whether a simulated
// figure's check code still fits its records, whether files match the manifest they came
// with, and whether a stripped image is one this machine exported as simulated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "verify/verify_report.h"

namespace tsy {

// One file handed to verification.
struct VerifyInput {
  std::string name;
  std::span<const std::uint8_t> bytes;
};

// Examines the first 60 files in order (the rest are only counted) against the `known`
// fingerprints of this machine's simulated exports. A damaged file never aborts the run.
VerifyReport verifyFiles(std::span<const VerifyInput> files, std::span<const std::string> known);

}  // namespace tsy
