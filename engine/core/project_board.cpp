/*
 * Saves a board as an archive of its plan and source files, and opens it again. Each source is
 * stored under the SHA-256 of its content, and project.json, added last, lists digest, name and
 * kind. Reading takes project.json first, and damage there fails the whole opening. Sources are
 * then read one at a time within a shared byte budget, and one that is absent, damaged or altered
 * becomes a note instead of a failure.
 */
#include "engine/core/project_board.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/base/failure.h"
#include "engine/core/project_archive.h"
#include "engine/export/zip_writer.h"
#include "engine/provenance/sha256.h"
#include "engine/schema/normalize.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string sourceEntryName(const std::string& sha256) { return "raw/" + sha256 + ".bin"; }

// One source entry, read alone so that a damaged one costs only itself.
struct SourceEntry {
  enum class State { Absent, Damaged, Read } state = State::Absent;  // absent also when over a limit
  std::vector<std::uint8_t> bytes;
};

// Opens the archive anew for this one entry. The tighter of the per-source limit and the remaining
// budget applies: with 16 MiB left, a 20 MiB source is filtered out and counts as Absent.
SourceEntry readSourceEntry(std::span<const std::uint8_t> bytes, const std::string& name, std::uint64_t budgetLeft) {
  const std::uint64_t limit = std::min(kBoardSourceLimit, budgetLeft);
  std::map<std::string, std::vector<std::uint8_t>> entries;
  try {
    entries = readProjectEntries(
        bytes, [&](std::string_view entry, std::uint64_t size) { return entry == name && size <= limit; }, limit);
  } catch (const Failure&) {
    return {SourceEntry::State::Damaged, {}};
  }
  const auto it = entries.find(name);
  if (it == entries.end() || it->second.size() > limit) return {};
  return {SourceEntry::State::Read, std::move(it->second)};
}

}  // namespace

std::vector<std::uint8_t> writeBoardProject(const std::string& name, const json& plan,
                                            std::span<const BoardSourceFile> sources,
                                            std::chrono::system_clock::time_point savedAt) {
  std::vector<ZipEntry> entries;
  ordered_json records = ordered_json::array();
  std::set<std::string> taken;
  for (const BoardSourceFile& source : sources) {
    const std::string sha = sha256Hex(source.bytes);
    // Sources with equal bytes are stored once, under the first one's name and kind.
    if (!taken.insert(sha).second) continue;
    records.push_back({{"sha256", sha}, {"name", source.name}, {"kind", source.kind == "image" ? "image" : "table"}});
    entries.push_back({sourceEntryName(sha), source.bytes});
  }
  // Goes through projectName so that the saved name is cut and defaulted just as it would be on
  // opening.
  ordered_json project = projectHead(kBoardFormat, projectName(json(name)), ProjectTrack::Plan, savedAt);
  project["sources"] = std::move(records);
  project["plan"] = ordered_json(plan);
  const std::vector<std::uint8_t> text = projectJsonBytes(project);
  entries.push_back({std::string(kProjectEntry), text});
  return writeZip(entries, kZipLevel, savedAt);
}

BoardProjectContent readBoardProject(std::span<const std::uint8_t> bytes) {
  return readBoardProject(bytes, kBoardSourceBudget);
}

BoardProjectContent readBoardProject(std::span<const std::uint8_t> bytes, std::uint64_t sourceBudget) {
  auto entries = readProjectEntries(
      bytes, [](std::string_view name, std::uint64_t size) { return name == kProjectEntry && size <= kBoardJsonLimit; },
      kBoardJsonLimit);
  const auto text = entries.find(std::string(kProjectEntry));
  if (text == entries.end() || text->second.size() > kBoardJsonLimit) throw Failure(kProjectUnparseable);
  const std::optional<json> project = parseProjectJson(text->second);
  if (!project || !project->is_object()) throw Failure(kProjectUnparseable);
  const json sources = project->value("sources", json());
  // A board has at most 16 slots and so at most 16 sources: a longer list is not one we wrote.
  if (sources.is_array() && sources.size() > kBoardMaxSources) throw Failure(kProjectUnparseable);

  BoardProjectContent out;
  out.name = projectName(project->value("name", json()));
  const json plan = project->value("plan", json());
  out.plan = plan.is_object() ? plan : json::object();
  // A missing or malformed list yields a board without sources, and no note.
  if (!sources.is_array()) return out;

  std::uint64_t budgetLeft = sourceBudget;
  std::set<std::string> loaded;
  for (const json& record : sources) {
    if (!record.is_object()) continue;
    const std::string name = textField(record, "name");
    const std::string sha = textField(record, "sha256");
    // The set holds only digests that were read and verified: a repeated good record is skipped
    // silently, a repeated bad one is tried and noted again.
    if (loaded.contains(sha)) continue;
    SourceEntry entry;
    // A malformed digest never becomes an entry name; the entry stays Absent and is noted as
    // missing.
    if (isSha256Text(sha)) entry = readSourceEntry(bytes, sourceEntryName(sha), budgetLeft);
    if (entry.state == SourceEntry::State::Absent) {
      out.notes.push_back(fillTemplate(kMissingSourceNote, {name}));
      continue;
    }
    // Charged before the hash check, so mismatched bytes use up budget too. The subtraction cannot
    // wrap, because no entry read is larger than the budget left.
    budgetLeft -= entry.bytes.size();
    if (entry.state == SourceEntry::State::Damaged || sha256Hex(entry.bytes) != sha) {
      out.notes.push_back(fillTemplate(kSourceHashNote, {name}));
      continue;
    }
    loaded.insert(sha);
    out.sources.push_back({sha, name, textField(record, "kind") == "image" ? "image" : "table", std::move(entry.bytes)});
  }
  return out;
}

}  // namespace tsy
