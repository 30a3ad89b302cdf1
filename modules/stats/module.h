// The statistical chart as a module: meta, generate, numeric layers, render, tables, sheet and words.
#pragma once

#include "modules/module_definition.h"

namespace tsy {

const ModuleDefinition& statsModule();

}  // namespace tsy
