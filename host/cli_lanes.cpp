// tessaly lanes: quantifies the bands of a blot or gel image headless and writes the lane
// export bundle (PNG, SVG, workbook, manifest), printing the bands table.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/failure.h"
#include "host/cli.h"
#include "host/cli_spec.h"
#include "measured/measured_engine.h"

namespace tsy::cli {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

int usage(const std::string& message) {
  std::fprintf(stderr, "tessaly lanes: %s\n", message.c_str());
  return 2;
}

}  // namespace

// The image is loaded first, which yields a suggested spec; the --set values are laid over it, and
// the result drives both the printed tables and the export, so the two describe the same settings.
int runLanes(const Args& args) {
  std::string path;
  std::string outDir;
  std::string lang = "zh";
  bool force = false;
  json sets = json::object();
  json options = json::object();
  std::vector<std::string> known;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string problem;
    const SpecFlags::Take option = takeExportOption(args, i, options, problem);
    if (option == SpecFlags::Take::Bad) return usage(problem);
    if (option == SpecFlags::Take::Taken) continue;
    const std::string_view a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--set" && hasValue) {
      if (!setPath(sets, args[++i])) return usage("--set takes key=value (such as lanes=8 or baseline=minimum)");
    } else if (a == "--known" && hasValue) {
      known.emplace_back(args[++i]);
    } else if (a == "--lang" && hasValue) {
      lang = std::string(args[++i]);
      // Checked here because the choice of engine language below treats whatever is not "en" as
      // Chinese, which would hide a mistyped value.
      if (lang != "zh" && lang != "en") return usage("--lang takes zh or en");
    } else if (a == "--force") {
      force = true;
    } else if ((a == "--out" || a == "-o") && hasValue) {
      outDir = std::string(args[++i]);
    } else if (!a.starts_with("-") && path.empty()) {
      path = std::string(a);
    } else {
      return usage("unexpected argument '" + std::string(a) + "'");
    }
  }
  if (path.empty()) return usage("needs an image file (PNG, JPEG or TIFF)");
  if (outDir.empty()) return usage("needs --out DIR");

  try {
    MeasuredEngine engine(lang == "en" ? Language::En : Language::Zh);
    // The engine gets the bare file name, not the path. An image over the limit arrives as limit +
    // 1 bytes, so its length shows that it is too long.
    const json image = engine.loadImage(fs::path(path).filename().string(), readBounded(path, measured::kMaxImageBytes), known);
    // A refusal comes back as a field of the result, not as an exception. Rethrowing it sends it
    // down the same error path as other failures, with exit status 1.
    if (image.contains("refused")) throw Failure(image["refused"].get<std::string>());
    // The settings given override the suggestion; without regions the automatic one is used.
    json spec = image.at("suggestion");
    // Overriding works per top-level key: a dotted --set such as a.b=1 replaces the whole
    // suggested "a" with {"b": 1} instead of merging into it.
    for (const auto& [key, value] : sets.items()) spec[key] = value;
    // The suggested regions are dropped when the polarity is set by hand, unless regions were
    // given as well.
    if (sets.contains("polarity") && !sets.contains("rois")) spec["rois"] = json::array();
    EngineOutput shown = engine.renderLanes(spec, json(1));
    // Tables go to stdout and notes to stderr, so the tables can be piped alone. Both are out
    // before the export starts and remain visible if writing the bundle fails.
    for (const json& table : shown.result.at("tables")) printTable(table);
    for (const json& note : shown.result.at("notes")) std::fprintf(stderr, "%s\n", note.get<std::string>().c_str());
    const MeasuredExport exported = engine.exportLanes(spec, measuredExportOptionsFromJson(options));
    writeBundle(outDir, exported.files, force);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly: %s\n", e.what());
    return 1;
  }
}

}  // namespace tsy::cli
