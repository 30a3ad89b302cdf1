// The `pack` and `open` requests: payloads in, answers out, for the dispatcher.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/plan_engine.h"
#include "engine/core/simulation_engine.h"
#include "measured/measured_engine.h"

namespace tsy {

// The bytes of a payload field: a JSON binary value (the channel's form), read in place, or
// Base64 text (the command line's form), decoded into `decoded`; nothing otherwise.
std::optional<std::span<const std::uint8_t>> payloadBytes(const nlohmann::json& payload, const char* key,
                                                          std::vector<std::uint8_t>& decoded);

// `pack` {state}: the archive, handed over as buffer 0.
EngineOutput packProjectAnswer(SimulationEngine& engine, const nlohmann::json& payload);

// The `known` fingerprints of a payload: its strings, in order.
std::vector<std::string> knownList(const nlohmann::json& payload);

// `m-pack` {state: {name, spec}}: the measured project with its source inside, as buffer 0.
EngineOutput packMeasuredProjectAnswer(const MeasuredEngine& measured, const nlohmann::json& payload);

// `open` {bytes, known}: the track's answer. Measured and board projects import their sources.
EngineOutput openProjectAnswer(SimulationEngine& engine, MeasuredEngine& measured, PlanEngine& plan,
                               const nlohmann::json& payload);

}  // namespace tsy
