// The calibration pattern as a module: meta, generate, numeric layers, render and tables.
#pragma once

#include "modules/module_definition.h"

namespace tsy {

const ModuleDefinition& foundationModule();

}  // namespace tsy
