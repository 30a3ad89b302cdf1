// The conversion settings as they travel in JSON: read with every field checked, written back
// with only the fields of their kind.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "measured/table_types.h"

namespace tsy::measured {

// Settings from the page. Nothing when the value is not an object or its kind is neither qpcr
// nor flux; otherwise every field that does not fit takes its default. Texts keep at most 80
// characters (never cutting a character) and control characters become spaces.
std::optional<DeriveSettings> deriveSettingsFromJson(const nlohmann::json& value);

// {kind, reference, target, quantity} for qpcr; {kind, assay, perPhase, rate, metric} for flux.
nlohmann::json toJson(const DeriveSettings& settings);

}  // namespace tsy::measured
