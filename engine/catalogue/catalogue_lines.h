// The fixed catalogue data: one line per module and the interface's picker groups.
#pragma once

#include <string>
#include <vector>

namespace tsy {

// A module's catalogue line.
struct CatalogueLine {
  std::string id;
  std::string name;
  std::string nameEn;
  std::string seedPrefix;
  std::string algoVersion;
  std::string summary;
  std::string summaryEn;
};

// A group of the module picker, listing module ids in order.
struct PickerGroup {
  std::string id;
  std::string label;
  std::string labelEn;
  std::vector<std::string> modules;
};

const std::vector<CatalogueLine>& catalogueLines();
const std::vector<PickerGroup>& pickerGroups();

}  // namespace tsy
