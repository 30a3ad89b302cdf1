// Engine requests and answers, and the dispatcher that serves them with the three engine
// objects. Byte buffers of an answer are referenced from its JSON as {"$buffer": i}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/plan_engine.h"
#include "engine/core/preview_frames.h"
#include "engine/core/simulation_engine.h"
#include "measured/measured_engine.h"
#include "render/labels/text_settings.h"

namespace tsy {

// A request from the interface: id, kind and the kind's payload fields.
struct EngineRequest {
  std::int64_t id = 0;
  std::string kind;
  nlohmann::json payload = nlohmann::json::object();
};

// One answer per request: a result with the buffers it hands over, or the failure's message.
struct EngineResponse {
  std::int64_t id = 0;
  bool ok = false;
  std::string kind;  // success only
  nlohmann::json result;
  std::vector<std::vector<std::uint8_t>> buffers;
  std::string error;  // failure only
};

// Reads a request from its JSON form ({"id", "kind", ...payload}).
EngineRequest requestFromJson(const nlohmann::json& message);

// The answer as one JSON record with every buffer written as Base64 text (the command line's form).
nlohmann::json responseToJsonWithBase64(const EngineResponse& response);

// Owns the engine objects and answers one request at a time. Every failure of a request,
// including running out of memory, becomes that request's failure answer.
class Dispatcher {
 public:
  explicit Dispatcher(Language defaultLanguage);

  EngineResponse handle(const EngineRequest& request);

  Language defaultLanguage() const { return defaultLanguage_; }
  SimulationEngine& simulation() { return sim_; }

 private:
  EngineOutput serve(const EngineRequest& request);

  Language defaultLanguage_;
  SimulationEngine sim_;
  MeasuredEngine measured_;
  PlanEngine plan_;
  PreviewFrames frames_;  // of the figure previews
};

}  // namespace tsy
