// One file of an export bundle: its name, media type and contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/engine_output.h"

namespace tsy {

// A named file as an export hands it over (name without folder).
struct OutputFile {
  std::string name;
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

// The files of an export as an answer lists them: name, mime and {"$buffer": i}, their bytes
// moved into the answer's buffers.
inline nlohmann::json filesIntoAnswer(std::vector<OutputFile>& files, EngineOutput& out) {
  nlohmann::json list = nlohmann::json::array();
  for (OutputFile& file : files) {
    list.push_back({{"name", file.name}, {"mime", file.mime}, {"bytes", {{"$buffer", out.buffers.size()}}}});
    out.buffers.push_back(std::move(file.bytes));
  }
  return list;
}

}  // namespace tsy
