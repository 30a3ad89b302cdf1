// The calibration pattern as a module: meta, generate, numeric layers, render and tables.
#pragma once

#include "engine/catalogue/module_definition.h"

namespace tsy {

const ModuleDefinition& foundationModule();

}  // namespace tsy
