// tessaly measure: analyses a measured table headless and writes the measured export bundle,
// or prints the robustness report.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/base/failure.h"
#include "engine/schema/normalize.h"
#include "host/cli.h"
#include "host/cli_spec.h"
#include "measured/measured_engine.h"

namespace tsy::cli {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Returns the status for a bad command line, so callers can report and leave in one statement.
int usage(const std::string& message) {
  std::fprintf(stderr, "tessaly measure: %s\n", message.c_str());
  return 2;
}

// The report as plain text: each table with its title, header, rows and note, then the caveats.
void printReport(const json& report) {
  // Uses at() for the tables and caveats, so a report lacking either throws and the command ends
  // with status 1. A note is optional and is printed only when it is a string.
  for (const json& table : report.at("tables")) {
    std::printf("%s\n", table.value("title", "").c_str());
    printTable(table);
    if (table.contains("note") && table["note"].is_string()) std::printf("%s\n", table["note"].get<std::string>().c_str());
    std::printf("\n");
  }
  std::printf("读这份报告之前\n");
  for (const json& caveat : report.at("caveats")) std::printf("- %s\n", caveat.get<std::string>().c_str());
}

}  // namespace

// Loads the table, ties the spec to it, then prints the robustness report, writes the bundle, or
// does both. The spec is built from --set alone, with the source and the optional sheet filled in
// after loading.
int runMeasure(const Args& args) {
  std::string path;
  std::string sheetName;
  std::string outDir;
  std::string lang = "zh";
  bool robustness = false;
  bool force = false;
  json spec = json::object();
  json options = json::object();
  std::vector<std::string> known;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string problem;
    const SpecFlags::Take option = takeExportOption(args, i, options, problem);
    if (option == SpecFlags::Take::Bad) return usage(problem);
    if (option == SpecFlags::Take::Taken) continue;
    const std::string_view a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--sheet" && hasValue) {
      sheetName = std::string(args[++i]);
    } else if (a == "--set" && hasValue) {
      // Dotted keys build nested records: variable.name=体重 gives {"variable": {"name": "体重"}}.
      if (!setPath(spec, args[++i])) return usage("--set takes key=value (dotted keys such as variable.name=体重)");
    } else if (a == "--known" && hasValue) {
      known.emplace_back(args[++i]);
    } else if (a == "--lang" && hasValue) {
      lang = std::string(args[++i]);
      if (lang != "zh" && lang != "en") return usage("--lang takes zh or en");
    } else if (a == "--robustness") {
      robustness = true;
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
  if (path.empty()) return usage("needs a table file (CSV, TSV, TXT or XLSX)");
  // The folder may be left out only when the report was asked for, since that goes to stdout and
  // needs no files.
  if (outDir.empty() && !robustness) return usage("needs --out DIR (or --robustness)");

  try {
    MeasuredEngine engine(lang == "en" ? Language::En : Language::Zh);
    const json file = engine.load(fs::path(path).filename().string(), readBounded(path, measured::kMaxTableBytes), known);
    // A refused table is reported in the result itself; turning it into an exception stops the run
    // before the missing fields are used.
    if (file.contains("refused")) throw Failure(file["refused"].get<std::string>());
    // The spec names its table by content hash. It is set after the arguments are read, so it
    // replaces a source given through --set.
    spec["source"] = file["sha256"];
    if (!sheetName.empty()) {
      const json& sheets = file["sheets"];
      // The name is wrapped as JSON so that it compares with the array elements as a string, and
      // the match must be exact.
      const auto it = std::find(sheets.begin(), sheets.end(), json(sheetName));
      if (it == sheets.end()) throw Failure(fillTemplate("文件里没有名为「{0}」的工作表", {sheetName}));
      // Indexing creates a null entry when no mapping was given, and that is turned into a record
      // here. A mapping record built through --set keeps its other keys.
      if (!spec["mapping"].is_object()) spec["mapping"] = json::object();
      // The spec takes the sheet by its zero-based position, so the third sheet in the list is
      // stored as 2.
      spec["mapping"]["sheet"] = std::distance(sheets.begin(), it);
    }
    if (robustness) {
      printReport(engine.robustness(spec));
      // With a folder given as well, the run carries on and writes the bundle after the report.
      if (outDir.empty()) return 0;
    }
    const MeasuredExport exported = engine.exportAnalysis(spec, measuredExportOptionsFromJson(options));
    writeBundle(outDir, exported.files, force);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessaly: %s\n", e.what());
    return 1;
  }
}

}  // namespace tsy::cli
