/*
 * Turns request payloads into project archives and archives back into answers. Packing hands the
 * archive over as a buffer and puts just a reference to it into the JSON result. Opening first
 * obtains the bytes, then detects the track and passes them to the matching reader. Measured
 * sources are loaded into the engine again on opening, so the answered spec can be used at once.
 */
#include "engine/core/project_request.h"

#include "engine/base/failure.h"
#include "engine/core/project_archive.h"
#include "engine/core/project_board.h"
#include "engine/core/project_measured.h"
#include "engine/core/project_simulation.h"
#include "engine/schema/normalize.h"
#include "engine/text/base64.h"
#include "measured/measured_spec.h"
#include "measured/workup.h"

namespace tsy {

using nlohmann::json;

std::optional<std::span<const std::uint8_t>> payloadBytes(const json& payload, const char* key,
                                                          std::vector<std::uint8_t>& decoded) {
  // The returned span points into the payload or into `decoded`, so both must outlive it. Bad
  // Base64 and a field of another type give the same empty result as an absent field.
  if (!payload.is_object()) return std::nullopt;
  const auto it = payload.find(key);
  if (it == payload.end()) return std::nullopt;
  if (it->is_binary()) return std::span<const std::uint8_t>(it->get_binary());
  if (!it->is_string()) return std::nullopt;
  auto text = decodeBase64(it->get_ref<const std::string&>());
  if (!text) return std::nullopt;
  decoded = std::move(*text);
  return std::span<const std::uint8_t>(decoded);
}

EngineOutput packProjectAnswer(SimulationEngine& engine, const json& payload) {
  EngineOutput out;
  out.buffers.push_back(packSimulationProject(engine, payload.value("state", json::object())));
  out.result = {{"$buffer", 0}};
  return out;
}

std::vector<std::string> knownList(const json& payload) {
  std::vector<std::string> known;
  if (!payload.is_object()) return known;
  if (const auto list = payload.find("known"); list != payload.end() && list->is_array()) {
    for (const json& k : *list) {
      // Entries that are not text are skipped without an error.
      if (k.is_string()) known.push_back(k.get<std::string>());
    }
  }
  return known;
}

EngineOutput packMeasuredProjectAnswer(const MeasuredEngine& measured, const json& payload) {
  const json state = payload.value("state", json::object());
  // The conditional makes a temporary, which this reference keeps alive to the end of the
  // function.
  const json& stateObject = state.is_object() ? state : json::object();
  const measured::MeasuredSpec spec = measured::normalizeMeasuredSpec(stateObject.value("spec", json::object()));
  // The lookup uses the normalised source fingerprint. A table that is no longer loaded is a
  // failure, since the archive must contain its bytes.
  const measured::TableFile* file = measured.find(spec.source);
  if (file == nullptr) throw Failure(measured::kSourceMissing);
  const json name = stateObject.value("name", json());
  EngineOutput out;
  out.buffers.push_back(writeMeasuredProject(name.is_string() ? name.get<std::string>() : std::string(),
                                             measured::toJson(spec), file->name, file->bytes,
                                             std::chrono::system_clock::now()));
  out.result = {{"$buffer", 0}};
  return out;
}

EngineOutput openProjectAnswer(SimulationEngine& engine, MeasuredEngine& measured, PlanEngine& plan, const json& payload) {
  // Declared out here because `bytes` may point into it for the rest of the function.
  std::vector<std::uint8_t> decoded;
  const std::optional<std::span<const std::uint8_t>> bytes = payloadBytes(payload, "bytes", decoded);
  if (!bytes) throw Failure(kNotAProject);
  // Simulation is also the verdict for files that cannot be read, so their error message comes
  // from the simulation opener below.
  switch (detectProjectTrack(*bytes)) {
    case ProjectTrack::Measurement: {
      const MeasuredProjectContent content = readMeasuredProject(*bytes);
      const json file = measured.load(content.recorded.name, content.source, knownList(payload));
      measured::MeasuredSpec spec = measured::normalizeMeasuredSpec(content.spec);
      // The spec must name the table just loaded. If the source was edited inside the archive, its
      // fingerprint differs from the stored one, and the old value would refer to a table that may
      // not be loaded.
      spec.source = file.at("sha256").get<std::string>();
      json result = {{"track", "measurement"},
                     {"state", {{"name", content.name}, {"spec", measured::toJson(spec)}}},
                     {"file", file},
                     {"sourceIntact", content.recorded.sha256 == spec.source}};
      return {std::move(result), {}};
    }
    case ProjectTrack::Plan:
      return {plan.open(*bytes, knownList(payload)), {}};
    case ProjectTrack::Simulation:
      break;
  }
  json result = {{"track", "simulation"}, {"opened", toJson(openSimulationProject(engine, *bytes))}};
  return {std::move(result), {}};
}

}  // namespace tsy
