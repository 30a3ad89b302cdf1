// The calibration pattern's descriptive record: schemas, presets and its clear action.
#pragma once

#include "engine/catalogue/module_meta.h"

namespace tsy {

// Schemas, presets and clear of `foundation`; the catalogue adds id, names and versions.
ModuleMeta foundationMeta();

}  // namespace tsy
