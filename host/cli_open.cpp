// tessaly open: reads a project file and reports its track, name and integrity checks, with
// the notice the workbench shows when it opens the file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/failure.h"
#include "engine/core/project_archive.h"
#include "engine/core/project_board.h"
#include "engine/core/project_measured.h"
#include "engine/core/project_simulation.h"
#include "engine/schema/normalize.h"
#include "host/cli.h"

namespace tsy::cli {

namespace {

constexpr const char* kCannotOpen = "打不开：{0}";
constexpr const char* kUnreadableFile = "读不了文件：{0}";
// Larger than any project the openers accept (a board of 16 sources at most 60 MiB each).
constexpr std::uintmax_t kMaxProjectFile = std::uintmax_t{1} << 30;

// The size is checked before a byte is read, so an oversized file is turned away without being
// loaded. The error_code form makes a missing file end in the same message as an unreadable one.
std::vector<std::uint8_t> readWholeFile(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kMaxProjectFile) throw Failure(fillTemplate(kUnreadableFile, {path}));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(fillTemplate(kUnreadableFile, {path}));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string joinedNotes(const std::vector<std::string>& notes) {
  std::string out;
  // The separator is added only once there is text before it, so the notes "a" and "b" give "a；b"
  // and an empty list gives an empty string.
  for (const std::string& note : notes) out += (out.empty() ? "" : "；") + note;
  return out;
}

void line(const char* key, const std::string& value) { std::printf("%s: %s\n", key, value.c_str()); }

// Prints key and value lines for the opened project. The notes appear twice: joined inside the
// notice, then one per line under their own key.
void reportSimulation(const SimulationOpening& opened) {
  line("track", "simulation");
  line("name", opened.state.name);
  line("module", opened.state.spec.value("moduleId", std::string()));
  line("seedCode", opened.state.spec.value("seedCode", std::string()));
  line("hashCheck", opened.hashCheck);
  line("savedAlgoVersion", opened.savedAlgoVersion);
  // The leading space and closing full stop belong to the notes, so the {1} slot vanishes when
  // there are none. Notes "a" and "b" fill it with " a；b。".
  const std::string notes = opened.notes.empty() ? "" : " " + joinedNotes(opened.notes) + "。";
  // Just two check results have their own wording; other values get the plain notice, while the
  // hashCheck line above still prints the exact value.
  const char* notice = opened.hashCheck == "algo-changed" ? "已打开工程「{0}」，部分模拟结果已按当前版本重新生成。{1}"
                       : opened.hashCheck == "mismatch"   ? "已打开工程「{0}」，文件内容与保存记录存在差异。{1}"
                                                          : "已打开工程「{0}」。{1}";
  line("notice", fillTemplate(notice, {opened.state.name, notes}));
  for (const std::string& note : opened.notes) line("note", note);
}

// A source that no longer matches its recorded hash is reported, not treated as a failure: the
// command still returns 0, so scripts must read the sourceIntact line.
void reportMeasured(const MeasuredProjectContent& opened) {
  line("track", "measurement");
  line("name", opened.name);
  // The name is the recorded one, while the size is that of the bytes held in the project.
  line("source", opened.recorded.name + " (" + std::to_string(opened.source.size()) + " bytes, sha256 " +
                     opened.sourceSha256 + ")");
  line("sourceIntact", opened.sourceIntact ? "true" : "false");
  line("notice", opened.sourceIntact
                     ? fillTemplate("已打开实测分析工程「{0}」，原件哈希与保存时一致。", {opened.name})
                     : fillTemplate("已打开「{0}」，但里面的原件与保存时记录的哈希不一致，原件可能被换过。", {opened.name}));
}

void reportBoard(const BoardProjectContent& opened) {
  line("track", "plan");
  line("name", opened.name);
  for (const BoardSource& source : opened.sources) {
    line("source", source.name + " (" + source.kind + ", " + std::to_string(source.bytes.size()) + " bytes, sha256 " +
                       source.sha256 + ")");
  }
  // An empty note list is what selects the statement that the hashes match; with notes present,
  // the notice carries them instead.
  line("notice", opened.notes.empty()
                     ? fillTemplate("已打开图版「{0}」，各实测图位的原件哈希与保存时一致。", {opened.name})
                     : fillTemplate("已打开图版「{0}」。{1}", {opened.name, joinedNotes(opened.notes)}));
  for (const std::string& note : opened.notes) line("note", note);
}

}  // namespace

// The track detected from the bytes, not the file extension, picks the reader. The reader runs
// before its report prints, so a project that cannot be read leaves no partial report on stdout.
int runOpen(const Args& args) {
  if (args.size() != 1 || args[0].starts_with("-")) {
    std::fprintf(stderr, "tessaly open: takes one project file\n");
    return 2;
  }
  const std::string path(args[0]);
  try {
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    switch (detectProjectTrack(bytes)) {
      case ProjectTrack::Measurement:
        reportMeasured(readMeasuredProject(bytes));
        break;
      case ProjectTrack::Plan:
        reportBoard(readBoardProject(bytes));
        break;
      case ProjectTrack::Simulation: {
        // Only a simulation project needs an engine to open, so the other two tracks avoid
        // building one.
        SimulationEngine engine;
        reportSimulation(openSimulationProject(engine, bytes));
        break;
      }
    }
    return 0;
  } catch (const std::exception& e) {
    // The reason is wrapped in the general message, so an unreadable file shows both texts, one
    // inside the other.
    std::fprintf(stderr, "tessaly: %s\n", fillTemplate(kCannotOpen, {e.what()}).c_str());
    return 1;
  }
}

}  // namespace tsy::cli
