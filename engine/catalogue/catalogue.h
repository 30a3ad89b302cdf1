// The catalogue of the 75 module metas, in catalogue order, looked up by id.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/catalogue/catalogue_lines.h"
#include "engine/catalogue/module_meta.h"

namespace tsy {

// All metas in catalogue order. A module whose own meta is not written yet gets its line with
// empty schemas and a single default preset.
const std::vector<ModuleMeta>& catalogueMetas();

// The meta with this id, or nullptr.
const ModuleMeta* findModuleMeta(std::string_view id);

// The metas and picker groups as the page reads them.
nlohmann::json catalogueJson();

}  // namespace tsy
