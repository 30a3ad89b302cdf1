/*
 * Routes a request by its kind to the simulation, measured or plan engine and wraps the outcome as
 * one answer. A JSON message passes through requestFromJson into an EngineRequest, handle runs
 * serve and turns what it throws into an error text, and responseToJsonWithBase64 can then fold
 * the byte buffers into the JSON. The engine objects and preview frames live as long as the
 * dispatcher and are shared by its requests; nothing here locks them, so calls must come one at a
 * time.
 */
#include "engine/core/dispatcher.h"

#include <new>

#include "engine/base/failure.h"
#include "engine/core/figure_export.h"
#include "engine/core/project_request.h"
#include "engine/schema/normalize.h"
#include "engine/text/base64.h"
#include "verify/verify_request.h"

namespace tsy {

using nlohmann::json;

namespace {

// Kinds of the protocol whose serving engines arrive with later work.

json replaceBuffers(const json& value, const std::vector<std::vector<std::uint8_t>>& buffers) {
  if (value.is_object()) {
    // Only an object whose single key is $buffer counts as a reference; with a second key beside
    // it, it is copied as ordinary data. An index outside the buffers, such as -1 or 2 with two
    // buffers, becomes null.
    if (value.size() == 1 && value.contains("$buffer") && value["$buffer"].is_number_integer()) {
      const auto i = value["$buffer"].get<std::int64_t>();
      return i >= 0 && static_cast<std::size_t>(i) < buffers.size() ? json(base64(buffers[i])) : json(nullptr);
    }
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = replaceBuffers(it.value(), buffers);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(replaceBuffers(element, buffers));
    return out;
  }
  return value;
}

}  // namespace

// A message that is not an object gives the default request, id 0 and an empty kind, which serve
// then rejects as unknown. An id or kind of the wrong type is dropped rather than passed on in the
// payload.
EngineRequest requestFromJson(const json& message) {
  EngineRequest request;
  if (!message.is_object()) return request;
  if (message.contains("id") && message["id"].is_number_integer()) request.id = message["id"].get<std::int64_t>();
  if (message.contains("kind") && message["kind"].is_string()) request.kind = message["kind"].get<std::string>();
  for (auto it = message.begin(); it != message.end(); ++it) {
    if (it.key() != "id" && it.key() != "kind") request.payload[it.key()] = it.value();
  }
  return request;
}

json responseToJsonWithBase64(const EngineResponse& response) {
  if (!response.ok) return {{"id", response.id}, {"ok", false}, {"error", response.error}};
  return {{"id", response.id}, {"ok", true}, {"kind", response.kind}, {"result", replaceBuffers(response.result, response.buffers)}};
}

// plan_ is built from sim_ and measured_, so both must stay declared before it in the class.
Dispatcher::Dispatcher(Language defaultLanguage)
    : defaultLanguage_(defaultLanguage), measured_(defaultLanguage), plan_(sim_, measured_) {}

EngineOutput Dispatcher::serve(const EngineRequest& request) {
  const json& p = request.payload;
  if (request.kind == "render") {
    EngineOutput out = sim_.render(p.value("spec", json::object()), p.value("scale", json(1)));
    // The frame step works on the finished render and its first buffer; at(0) throws if the render
    // gave none, and the request then fails.
    frames_.answer(out.result, out.buffers.at(0), p.value("base", json()));
    return out;
  }
  if (request.kind == "export") {
    return exportAnswer(
        exportFigure(sim_, p.value("spec", json::object()), exportOptionsFromJson(p.value("options", json::object()))));
  }
  if (request.kind == "verify") return {serveVerify(p), {}};
  if (request.kind == "pack") return packProjectAnswer(sim_, p);
  if (request.kind == "open") return openProjectAnswer(sim_, measured_, plan_, p);
  if (request.kind == "m-load") {
    // Storage for payloadBytes to decode into; it must outlive the span, which may point into it.
    std::vector<std::uint8_t> decoded;
    const auto bytes = payloadBytes(p, "bytes", decoded);
    const json name = p.value("name", json());
    // A name that is missing or not text becomes the empty string, and missing bytes an empty
    // span.
    return {measured_.load(name.is_string() ? name.get<std::string>() : std::string(),
                           bytes.value_or(std::span<const std::uint8_t>()), knownList(p)),
            {}};
  }
  if (request.kind == "m-render") return measured_.render(p.value("spec", json::object()), p.value("scale", json(1)));
  if (request.kind == "m-robustness") return {measured_.robustness(p.value("spec", json::object())), {}};
  if (request.kind == "m-blueprint") {
    return {measured_.blueprint(p.value("spec", json::object()), p.value("seedCodes", json::array())), {}};
  }
  if (request.kind == "m-export") {
    return measuredExportAnswer(measured_.exportAnalysis(
        p.value("spec", json::object()), measuredExportOptionsFromJson(p.value("options", json::object()))));
  }
  if (request.kind == "m-pack") return packMeasuredProjectAnswer(measured_, p);
  if (request.kind == "m-image") {
    std::vector<std::uint8_t> decoded;
    const auto bytes = payloadBytes(p, "bytes", decoded);
    const json name = p.value("name", json());
    // loadImage takes ownership of its bytes: decoded ones are moved, while bytes that lie
    // elsewhere are copied because only a view of them is held.
    std::vector<std::uint8_t> owned = decoded.empty() && bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end())
                                                               : std::move(decoded);
    return {measured_.loadImage(name.is_string() ? name.get<std::string>() : std::string(), std::move(owned), knownList(p)),
            {}};
  }
  if (request.kind == "m-lanes") return measured_.renderLanes(p.value("spec", json::object()), p.value("scale", json(1)));
  if (request.kind == "m-lanes-export") {
    return measuredExportAnswer(measured_.exportLanes(p.value("spec", json::object()),
                                                      measuredExportOptionsFromJson(p.value("options", json::object()))));
  }
  if (request.kind == "p-render") return plan_.render(p.value("plan", json::object()), p.value("scale", json(1)));
  if (request.kind == "p-export") {
    return boardExportAnswer(
        plan_.exportBoard(p.value("plan", json::object()), measuredExportOptionsFromJson(p.value("options", json::object()))));
  }
  if (request.kind == "p-pack") {
    EngineOutput out;
    out.buffers.push_back(plan_.pack(p.value("plan", json::object()), std::chrono::system_clock::now()));
    out.result = {{"$buffer", 0}};
    return out;
  }
  throw Failure(fillTemplate("未知的请求类型：{0}", {request.kind}));
}

EngineResponse Dispatcher::handle(const EngineRequest& request) {
  EngineResponse response;
  response.id = request.id;
  try {
    EngineOutput output = serve(request);
    response.ok = true;
    response.kind = request.kind;
    response.result = std::move(output.result);
    response.buffers = std::move(output.buffers);
  } catch (const std::bad_alloc&) {
    // bad_alloc is a std::exception too, so its handler has to come first for this text to be
    // used.
    response.error = "内存不足，无法完成这次计算";
  } catch (const std::exception& e) {
    response.error = e.what();
  } catch (...) {
    response.error = "计算出错";
  }
  if (!response.ok) {
    response.result = nullptr;
    response.buffers.clear();
  }
  return response;
}

}  // namespace tsy
