// One file of an export bundle: its name, media type and contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsy {

// A named file as an export hands it over (name without folder).
struct OutputFile {
  std::string name;
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

}  // namespace tsy
