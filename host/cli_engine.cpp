// tessaly engine, modules and render: the engine's jobs from the command line.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/failure.h"
#include "engine/catalogue/catalogue.h"
#include "engine/core/engine_thread.h"
#include "engine/core/provenance_fields.h"
#include "engine/core/simulation_engine.h"
#include "host/cli.h"
#include "render/codec/png_codec.h"

namespace tsy::cli {

using nlohmann::json;

namespace {

// The scan stops one short of the end, so a trailing --lang with no value is passed over and an
// empty argument list is handled too. The first --lang wins and its text is returned unchecked;
// otherwise only the exact value "en" of TSY_UI_LANG gives "en", and an unset variable or another
// value gives "zh".
std::string languageArgument(const Args& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--lang") return std::string(args[i + 1]);
  }
  const char* env = std::getenv("TSY_UI_LANG");
  return env != nullptr && std::string_view(env) == "en" ? "en" : "zh";
}

// "key=value": the value as JSON when it parses, else as text (so --param name=对照 works).
bool addAssignment(json& record, std::string_view assignment) {
  // Splitting at the first '=' lets the value hold more of them: "note=a=b" stores the text "a=b"
  // under "note". An empty key is refused, while an empty value fails to parse as JSON and is
  // stored as an empty string.
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  const std::string key(assignment.substr(0, eq));
  const std::string value(assignment.substr(eq + 1));
  const json parsed = json::parse(value, nullptr, false);
  record[key] = parsed.is_discarded() ? json(value) : parsed;
  return true;
}

// Exit status 2 marks a command line that was not understood; work that starts and then fails
// returns 1 instead.
int usage(const char* message) {
  std::fprintf(stderr, "tessaly: %s\n", message);
  return 2;
}

}  // namespace

// Reads one JSON request per line from stdin and writes one JSON answer per line to stdout. The
// loop only posts work to the engine thread; answers come back through the reply callback, and the
// pending count holds the function open after the input ends until the last one is written.
int runEngine(const Args& args) {
  std::mutex outputMutex;
  std::condition_variable answered;
  std::size_t pending = 0;
  auto write = [&](const json& line) {
    // Both the reading loop and the reply callback write here, so the lock keeps each line whole.
    // The flush hands a caller on a pipe its answer at once instead of leaving it in the buffer.
    std::lock_guard lock(outputMutex);
    std::cout << line.dump() << '\n' << std::flush;
  };
  {
    // The engine lives in this inner block so that it is destroyed while the mutex, the counter
    // and the write function its callbacks refer to still exist.
    const std::string threadName = "tsy-engine-" + languageArgument(args);
    EngineThread engine(threadName, dispatcherFactory(threadName));
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      const json message = json::parse(line, nullptr, false);
      // A line that cannot be used is answered on the spot with a null id, since no id can be
      // relied on. It was never counted as pending, so the loop can simply go on.
      if (message.is_discarded() || !message.is_object()) {
        write({{"id", nullptr}, {"ok", false}, {"error", "请求不是有效的 JSON 记录"}});
        continue;
      }
      EngineRequest request = requestFromJson(message);
      // The id is copied out because the request is moved away by the post below, and the callback
      // holds it by value because it may run after this loop pass has ended.
      const std::int64_t id = request.id;
      // A dead engine thread still answers each request, so the wait below ends.
      auto reply = [&, id](std::optional<EngineResponse> response) {
        // The answer must be written before the mutex is taken below: write locks the same
        // non-recursive mutex, so nesting the two would deadlock. Writing before the count drops
        // also means the final wait cannot end with an answer still unprinted.
        write(response ? responseToJsonWithBase64(*response)
                       : json{{"id", id}, {"ok", false}, {"error", kEngineThreadFailed}});
        std::lock_guard lock(outputMutex);
        --pending;
        answered.notify_all();
      };
      {
        // Counted before the post, because the reply may run before post returns. Decrementing the
        // unsigned count from 0 would wrap it to a huge value and upset the wait.
        std::lock_guard lock(outputMutex);
        ++pending;
      }
      if (!engine.post(std::move(request), reply)) reply(std::nullopt);
    }
    // End of input lands here with requests possibly still running. The lock is declared after the
    // engine, so it is released before the engine is destroyed.
    std::unique_lock lock(outputMutex);
    answered.wait(lock, [&] { return pending == 0; });
  }
  return 0;
}

int runModules(const Args& args) {
  if (!args.empty() && args[0] == "--json") {
    std::cout << catalogueJson().dump(2) << '\n';
    return 0;
  }
  if (!args.empty()) return usage("modules takes only --json");
  for (const ModuleMeta& meta : catalogueMetas()) {
    std::cout << meta.id << '\t' << meta.seedPrefix << '\t' << meta.algoVersion << '\t' << meta.name << '\t'
              << meta.nameEn << '\n';
  }
  return 0;
}

// Arguments are gathered into a spec record, which the engine resolves, generates and composes in
// that order before the pixels are encoded as PNG. Bad arguments return 2 before an engine is
// built; exceptions from the work return 1.
int runRender(const Args& args) {
  json spec = {{"params", json::object()}, {"style", json::object()}};
  std::string output;
  double scale = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--seed" && hasValue) {
      spec["seedCode"] = std::string(args[++i]);
    } else if (a == "--param" && hasValue) {
      if (!addAssignment(spec["params"], args[++i])) return usage("--param takes key=value");
    } else if (a == "--style" && hasValue) {
      if (!addAssignment(spec["style"], args[++i])) return usage("--style takes key=value");
    } else if (a == "--lang" && hasValue) {
      spec["text"] = {{"lang", std::string(args[++i])}};
    } else if (a == "--view" && hasValue) {
      spec["viewMode"] = std::string(args[++i]);
    } else if (a == "--purpose" && hasValue) {
      spec["purpose"] = std::string(args[++i]);
    } else if (a == "--scale" && hasValue) {
      // Parsing as JSON demands that the whole text be a number, so "2x" is refused rather than
      // read as 2.
      const json s = json::parse(std::string(args[++i]), nullptr, false);
      if (!s.is_number()) return usage("--scale takes a number");
      scale = s.get<double>();
    } else if ((a == "-o" || a == "--output") && hasValue) {
      output = std::string(args[++i]);
    } else if (!a.starts_with("-") && !spec.contains("moduleId")) {
      spec["moduleId"] = std::string(a);
    } else {
      return usage(("unexpected argument '" + std::string(a) + "'").c_str());
    }
  }
  if (!spec.contains("moduleId")) return usage("render needs a module id");
  if (output.empty()) return usage("render needs -o FILE.png");

  try {
    SimulationEngine engine;
    const ResolvedSpec resolved = engine.resolve(spec);
    const auto generated = engine.generate(resolved);
    // Out-of-range scales are pulled to the nearest limit rather than refused: 10 becomes 4 and 0
    // becomes 0.1.
    scale = std::isfinite(scale) ? std::clamp(scale, 0.1, 4.0) : 1.0;
    const ComposedResult composed = engine.compose(resolved, *generated, scale, std::nullopt);
    PngEncodeOptions options;
    // The text taken from the resolved spec and the generated data has to be in the options before
    // encoding, as it travels inside the PNG.
    options.text = simulatedPngText(resolved, *generated);
    const std::vector<std::uint8_t> png =
        encodePng(composed.figure.rgba, static_cast<std::uint32_t>(composed.figure.width),
                  static_cast<std::uint32_t>(composed.figure.height), options);
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file) throw Failure("写文件失败：" + output);
    // Notes go to stderr so that stdout carries just the one result line with path, size and check
    // code.
    for (const std::string& note : resolved.notes) std::fprintf(stderr, "%s\n", note.c_str());
    std::printf("%s %dx%d %s\n", output.c_str(), composed.figure.width, composed.figure.height,
                generated->checkCode.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly: %s\n", e.what());
    return 1;
  }
}

}  // namespace tsy::cli
