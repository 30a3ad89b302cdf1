// An engine answer's JSON and the byte buffers it hands over; {"$buffer": i} marks buffer i.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsy {

struct EngineOutput {
  nlohmann::json result;
  std::vector<std::vector<std::uint8_t>> buffers;
};

}  // namespace tsy
