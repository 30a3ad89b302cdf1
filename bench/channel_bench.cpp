// The channel's own cost on a preview answer of 4 megapixels (16 MB of RGBA): what the host
// adds between the engine's answer and the bytes a transport sends. Target: at most 5 ms.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <memory>
#include <optional>

#include "host/channel.h"

namespace {

using nlohmann::json;
using tsy::EngineRequest;
using tsy::EngineResponse;
using tsy::EngineThread;
using namespace tsy::host;

constexpr int kWidth = 2000, kHeight = 2000;

// A render answer as the engine gives it: the usual result fields and a fresh RGBA buffer.
EngineResponse renderAnswer(std::int64_t id) {
  EngineResponse r;
  r.id = id;
  r.ok = true;
  r.kind = "render";
  json tables = json::array();
  for (int t = 0; t < 3; ++t) {
    json rows = json::array();
    for (int i = 0; i < 40; ++i) rows.push_back({{"group", "对照"}, {"n", i}, {"mean", 12.5 + i}, {"sd", 1.25}});
    tables.push_back({{"title", "结果表"}, {"rows", rows}});
  }
  r.result = {{"width", kWidth}, {"height", kHeight}, {"rgba", {{"$buffer", 0}}}, {"scale", 1}, {"panelCount", 4},
              {"numericHash", std::string(64, 'a')}, {"paramsHash", std::string(64, 'b')}, {"checkCode", "7F3A-21QK"},
              {"tables", tables}, {"lang", "zh"}, {"notes", json::array()}};
  r.buffers.emplace_back(std::size_t{kWidth} * kHeight * 4, std::uint8_t{128});
  return r;
}

// The answer into envelope chunks, then into GBytes the way both transports hand them on.
void BM_RenderAnswerEnvelope(benchmark::State& state) {
  std::int64_t id = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EngineResponse answer = renderAnswer(++id);
    state.ResumeTiming();
    std::vector<SharedBytes> chunks = responseEnvelope(std::move(answer));
    std::vector<GBytes*> wrapped;
    for (SharedBytes& chunk : chunks) {
      auto* owner = new SharedBytes(std::move(chunk));
      wrapped.push_back(g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                                   [](gpointer p) { delete static_cast<SharedBytes*>(p); }, owner));
    }
    benchmark::DoNotOptimize(wrapped.data());
    state.PauseTiming();
    for (GBytes* b : wrapped) g_bytes_unref(b);
    state.ResumeTiming();
  }
  state.SetLabel("4 MP RGBA");
}
BENCHMARK(BM_RenderAnswerEnvelope)->Unit(benchmark::kMillisecond);

// A whole trip through the channel: envelope in, engine thread, answer encoded there, handed
// back on the main loop. The engine only moves out an answer prepared while the clock stood.
void BM_RenderRequestRoundTrip(benchmark::State& state) {
  GMainContext* context = g_main_context_new();
  auto next = std::make_shared<std::optional<EngineResponse>>();
  {
    Channel channel(HostMode::Browser, context, nullptr, 1, {}, [next](const std::string&) {
      return [next]() -> EngineThread::Handler {
        return [next](const EngineRequest&) { return std::move(**next); };
      };
    });
    std::optional<ChannelAnswer> opened;
    channel.handle({"POST", "/engine/session", "", {}}, [&](ChannelAnswer a) { opened = std::move(a); });
    const std::vector<std::uint8_t> body = joinChunks(opened->body);
    const std::string query = "session=" + json::parse(body.begin(), body.end())["session"].get<std::string>();
    const json spec = {{"moduleId", "foundation"}, {"seedCode", "FD-2026-0001"}};
    const std::vector<std::uint8_t> request =
        joinChunks(encodeEnvelope({{"id", 1}, {"kind", "render"}, {"spec", spec}, {"scale", 1}}, {}));

    std::int64_t id = 0;
    for (auto _ : state) {
      state.PauseTiming();
      next->emplace(renderAnswer(++id));
      std::optional<ChannelAnswer> answer;
      state.ResumeTiming();
      channel.handle({"POST", "/engine/request", query, request}, [&](ChannelAnswer a) { answer = std::move(a); });
      while (!answer) g_main_context_iteration(context, TRUE);
      benchmark::DoNotOptimize(answer->body.data());
      state.PauseTiming();
      answer.reset();
      state.ResumeTiming();
    }
  }
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_unref(context);
  state.SetLabel("4 MP RGBA");
}
BENCHMARK(BM_RenderRequestRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
