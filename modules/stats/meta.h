// The statistical chart's descriptive record: parameter and style schemas, presets and rules.
#pragma once

#include "engine/catalogue/module_meta.h"

namespace tsy {

// Schemas, presets and rules of `stats`; the catalogue adds id, names and versions.
ModuleMeta statsMeta();

}  // namespace tsy
