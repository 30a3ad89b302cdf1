// Test-only helpers of the codec: its stored test inputs. Scratch files and external checkers
// come from test_support/scratch_files.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/scratch_files.h"

namespace tsy::codec_test {

inline std::filesystem::path sourceDir() { return TSY_CODEC_DIR; }

inline std::vector<std::uint8_t> testInput(const std::string& name) {
  return test_support::readBytes(sourceDir() / "test-inputs" / name);
}

}  // namespace tsy::codec_test
