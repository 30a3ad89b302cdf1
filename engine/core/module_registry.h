// The modules whose operations exist, by id: those of the module list in modules/CMakeLists.txt.
// A catalogued module not in that list answers every request that needs its data with
// "模块尚未实现：{0}".
#pragma once

#include <string_view>

#include "modules/module_definition.h"

namespace tsy {

const ModuleDefinition* findModule(std::string_view id);

}  // namespace tsy
