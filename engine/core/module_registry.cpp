#include "engine/core/module_registry.h"

namespace tsy {

// Each module's operations, defined in its folder's module.cpp.
#define TSY_MODULE(ident, id) const ModuleDefinition& ident##Module();
#include "modules/module_list.inc"
#undef TSY_MODULE

const ModuleDefinition* findModule(std::string_view id) {
  // The module list of modules/CMakeLists.txt.
  static const ModuleDefinition* const kModules[] = {
#define TSY_MODULE(ident, id) &ident##Module(),
#include "modules/module_list.inc"
#undef TSY_MODULE
  };
  for (const ModuleDefinition* module : kModules) {
    if (module->meta().id == id) return module;
  }
  return nullptr;
}

}  // namespace tsy
