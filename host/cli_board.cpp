// tessaly board: builds a figure board from a plan (JSON) or a board project headless, with
// the measured sources its slots name imported first, and writes the board bundle.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "board/plan_engine.h"
#include "engine/base/failure.h"
#include "engine/core/project_archive.h"
#include "engine/schema/normalize.h"
#include "host/cli.h"
#include "host/cli_spec.h"
#include "measured/table_types.h"

namespace tsy::cli {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A board project holds at most 16 sources of 60 MiB and an 8 MiB plan.
constexpr std::size_t kMaxBoardInput = 16 * std::size_t{62914560} + 8388608;

// Returns the bad-usage code itself, so a caller can report and leave in one statement.
int usage(const std::string& message) {
  std::fprintf(stderr, "tessaly board: %s\n", message.c_str());
  return 2;
}

// Looks at the last extension alone, in lower case: "Gel.TIF" is an image, "scan.png.csv" is not.
// The cast to unsigned char is needed because tolower is undefined for negative values.
bool isImageName(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff";
}

}  // namespace

// Reads all arguments before importing or writing, so bad usage ends with 2 early; an exception in
// the work after that ends with 1.
int runBoard(const Args& args) {
  std::string path;
  std::string outDir;
  bool force = false;
  json options = json::object();
  std::vector<std::string> sources;
  std::vector<std::string> known;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string problem;
    // The export flags get the first look at an argument; what they leave alone goes to the chain
    // below.
    const SpecFlags::Take option = takeExportOption(args, i, options, problem);
    if (option == SpecFlags::Take::Bad) return usage(problem);
    if (option == SpecFlags::Take::Taken) continue;
    const std::string_view a = args[i];
    // A flag lacking its value matches no branch, so a trailing "--out" is reported as unexpected.
    const bool hasValue = i + 1 < args.size();
    if (a == "--source" && hasValue) {
      sources.emplace_back(args[++i]);
    } else if (a == "--known" && hasValue) {
      known.emplace_back(args[++i]);
    } else if (a == "--force") {
      force = true;
    } else if ((a == "--out" || a == "-o") && hasValue) {
      outDir = std::string(args[++i]);
    } else if (!a.starts_with("-") && path.empty()) {
      // Taken once: a second plain argument falls through to the error.
      path = std::string(a);
    } else {
      return usage("unexpected argument '" + std::string(a) + "'");
    }
  }
  if (path.empty()) return usage("needs a plan (JSON) or a board project (.tsyproj)");
  if (outDir.empty()) return usage("needs --out DIR");

  try {
    SimulationEngine sim;
    MeasuredEngine measured;
    // board is built on measured, so the sources below must be loaded into this same object before
    // the export.
    PlanEngine board(sim, measured);
    // Sources are imported as the page imports them: images for lane slots, tables otherwise.
    for (const std::string& source : sources) {
      const std::string name = fs::path(source).filename().string();
      // The name decides both the loader and the size limit for the read.
      const json described = isImageName(name)
                                 ? measured.loadImage(name, readBounded(source, measured::kMaxImageBytes), known)
                                 : measured.load(name, readBounded(source, measured::kMaxTableBytes), known);
      // A refusal comes back as a record, not an exception; throwing here stops the run before
      // anything is written.
      if (described.contains("refused")) throw Failure(described["refused"].get<std::string>());
      std::fprintf(stderr, "%s: %s\n", name.c_str(), described.at("sha256").get<std::string>().c_str());
    }
    // The limit works out to 1006632960 + 8388608 = 1015021568 bytes.
    const std::vector<std::uint8_t> bytes = readBounded(path, kMaxBoardInput);
    json plan;
    // The content decides between project and JSON plan, not the file's extension.
    if (detectProjectTrack(bytes) == ProjectTrack::Plan) {
      const json opened = board.open(bytes, known);
      for (const json& note : opened.at("notes")) std::fprintf(stderr, "%s\n", note.get<std::string>().c_str());
      plan = opened.at("plan");
    } else {
      plan = json::parse(bytes.begin(), bytes.end(), nullptr, false);
      // A discarded parse result is no object either, so this covers broken JSON as well as JSON
      // of another type.
      if (!plan.is_object()) throw Failure(fillTemplate("读不了图版：{0} 不是图版的 JSON，也不是图版工程文件", {path}));
    }
    const BoardExport exported = board.exportBoard(plan, measuredExportOptionsFromJson(options));
    // Warnings leave the exit code at 0.
    for (const std::string& warning : exported.warnings) std::fprintf(stderr, "注意：%s\n", warning.c_str());
    // Comes last, so a failed import, parse or export writes no bundle.
    writeBundle(outDir, exported.files, force);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly: %s\n", e.what());
    return 1;
  }
}

}  // namespace tsy::cli
