// tessaly pack: writes a simulation project file from a figure spec.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/failure.h"
#include "engine/core/project_simulation.h"
#include "host/cli.h"
#include "host/cli_spec.h"

namespace tsy::cli {

using nlohmann::json;

namespace {

int usage(const std::string& message) {
  std::fprintf(stderr, "tessaly pack: %s\n", message.c_str());
  return 2;
}

}  // namespace

// Collects the spec flags and the project's own settings, then packs both into one state record.
// The name is stored only when given, whereas exportOptions is present even when empty.
int runPack(const Args& args) {
  SpecFlags specFlags;
  json state = {{"exportOptions", json::object()}};
  std::string out;
  bool force = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string problem;
    const SpecFlags::Take taken = specFlags.take(args, i, problem);
    if (taken == SpecFlags::Take::Bad) return usage(problem);
    if (taken == SpecFlags::Take::Taken) continue;
    // Reached only for arguments the spec flags did not claim; a second bare word therefore ends
    // as unexpected, as the first was taken as the module id.
    const std::string_view a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--name" && hasValue) {
      state["name"] = std::string(args[++i]);
    } else if ((a == "--scale" || a == "--dpi") && hasValue) {
      const json n = json::parse(std::string(args[++i]), nullptr, false);
      if (!n.is_number()) return usage(std::string(a) + " takes a number");
      // Dropping the two dashes gives the key, so --dpi 300 is stored as exportOptions.dpi = 300,
      // still a JSON number.
      state["exportOptions"][std::string(a.substr(2))] = n;
    } else if (a == "--force") {
      force = true;
    } else if ((a == "--out" || a == "-o") && hasValue) {
      out = std::string(args[++i]);
    } else {
      return usage("unexpected argument '" + std::string(a) + "'");
    }
  }
  if (out.empty()) return usage("needs -o FILE.tsyproj");

  try {
    // Built inside the try block because it may read a file or stdin, and such a failure should
    // return 1 with its message.
    state["spec"] = specFlags.spec();
    if (!state["spec"].contains("moduleId")) return usage("needs a module id (or a --spec that names one)");
    SimulationEngine engine;
    // Packing finishes before the output file is opened, so a spec that cannot be packed leaves
    // the target untouched. Without --force an existing file makes the write fail.
    writeOutputFile(out, packSimulationProject(engine, state), force);
    std::printf("%s\n", out.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly: %s\n", e.what());
    return 1;
  }
}

}  // namespace tsy::cli
