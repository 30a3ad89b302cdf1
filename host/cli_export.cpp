// tessaly export: writes the bundle of a simulated figure into a folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/failure.h"
#include "engine/core/figure_export.h"
#include "host/cli.h"
#include "host/cli_spec.h"

namespace tsy::cli {

using nlohmann::json;

namespace {

int usage(const std::string& message) {
  std::fprintf(stderr, "tessaly export: %s\n", message.c_str());
  return 2;
}

}  // namespace

// Each argument is offered first to the spec flags, then to the shared export options, and only
// then to the flags of this command. Both helpers advance the index past a value they consume, so
// a taken argument needs nothing more than a continue.
int runExport(const Args& args) {
  SpecFlags specFlags;
  json options = json::object();
  std::string outDir;
  bool force = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string problem;
    const SpecFlags::Take taken = specFlags.take(args, i, problem);
    if (taken == SpecFlags::Take::Bad) return usage(problem);
    if (taken == SpecFlags::Take::Taken) continue;
    const SpecFlags::Take option = takeExportOption(args, i, options, problem);
    if (option == SpecFlags::Take::Bad) return usage(problem);
    if (option == SpecFlags::Take::Taken) continue;
    const std::string_view a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--clean-annotated") {
      options["includeCleanAndAnnotated"] = true;
    } else if (a == "--force") {
      force = true;
    } else if ((a == "--out" || a == "-o") && hasValue) {
      outDir = std::string(args[++i]);
    } else {
      return usage("unexpected argument '" + std::string(a) + "'");
    }
  }
  // The folder is checked before the try block, so a missing --out is reported without reading a
  // --spec source.
  if (outDir.empty()) return usage("needs --out DIR");

  try {
    const json spec = specFlags.spec();
    // The module id can be tested only once the spec is built, because it may come from the --spec
    // source instead of the command line. It still counts as a usage error and returns 2.
    if (!spec.contains("moduleId")) return usage("needs a module id (or a --spec that names one)");

    SimulationEngine engine;
    const FigureExport exported = exportFigure(engine, spec, exportOptionsFromJson(options));

    writeBundle(outDir, exported.files, force);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly: %s\n", e.what());
    return 1;
  }
}

}  // namespace tsy::cli
