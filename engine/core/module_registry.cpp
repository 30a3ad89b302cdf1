#include "engine/core/module_registry.h"

#include "modules/foundation/module.h"
#include "modules/stats/module.h"

namespace tsy {

const ModuleDefinition* findModule(std::string_view id) {
  static const ModuleDefinition* const kModules[] = {&foundationModule(), &statsModule()};
  for (const ModuleDefinition* module : kModules) {
    if (module->meta().id == id) return module;
  }
  return nullptr;
}

}  // namespace tsy
