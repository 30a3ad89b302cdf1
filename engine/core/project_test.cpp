/*
 * Checks the three kinds of project archive by packing, altering and opening them. Most damage is
 * made by rezip, which unpacks a good archive, lets a test edit project.json or the entries, and
 * packs it again, so a case differs from a valid file in one known way. The simulation tests
 * compare regenerated hashes, the measured and board tests follow source bytes and their recorded
 * digests, and the last tests go through the dispatcher as a caller would. Expected messages are
 * compared as full text, so rewording one means changing it here too.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <functional>

#include "engine/base/failure.h"
#include "engine/core/dispatcher.h"
#include "engine/core/project_archive.h"
#include "engine/core/project_board.h"
#include "engine/core/project_measured.h"
#include "engine/core/project_simulation.h"
#include "engine/export/zip_reader.h"
#include "engine/export/zip_writer.h"
#include "engine/provenance/sha256.h"
#include "engine/text/base64.h"

namespace tsy {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// 2026-03-04T05:06:07.089Z
const auto kSavedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1772600767089));

// Sets the lock, tag and text besides the usual fields, so the optional branches of the dataset
// record are exercised as well.
const json kFoundation = {{"moduleId", "foundation"},
                          {"seedCode", "FD-2026-0001"},
                          {"seedLocked", true},
                          {"params", {{"spots", 7}, {"size", "s"}}},
                          {"style", {{"palette", "ice"}}},
                          {"purpose", "method"},
                          {"tag", {{"corner", "tl"}, {"tone", "light"}}},
                          {"text", {{"lang", "en"}}}};

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
std::string textOf(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// An archive's entries in their stored order.
std::vector<std::pair<std::string, Bytes>> entriesOf(const Bytes& archive) {
  std::vector<std::string> order;
  // The content comes back keyed by name, so the filter notes the names as they are visited. Tests
  // of the entry order rest on this list.
  auto content = readZip(archive, [&](std::string_view name, std::uint64_t) {
    order.emplace_back(name);
    return true;
  });
  std::vector<std::pair<std::string, Bytes>> out;
  // Moves each content out of the map, which assumes that names do not repeat.
  for (const std::string& name : order) out.emplace_back(name, std::move(content[name]));
  return out;
}

Bytes zipOf(const std::vector<std::pair<std::string, Bytes>>& entries) {
  std::vector<ZipEntry> list;
  // The bindings are references into `entries`, which the caller keeps alive until writeZip is
  // done.
  for (const auto& [name, bytes] : entries) list.push_back({name, bytes});
  return writeZip(list, kZipLevel, kSavedAt);
}

// The archive again with project.json changed by `edit` (entries dropped when it returns false).
Bytes rezip(const Bytes& archive, const std::function<void(json&)>& editProject,
            const std::function<bool(const std::string&, Bytes&)>& editEntry = nullptr) {
  std::vector<std::pair<std::string, Bytes>> kept;
  for (auto& [name, bytes] : entriesOf(archive)) {
    // Either callback may be null and is then skipped. The rewritten JSON is compact with sorted
    // keys, so project.json no longer has the packer's layout, and tests that look at the raw text
    // use the untouched archive.
    if (name == "project.json" && editProject) {
      json project = json::parse(textOf(bytes));
      editProject(project);
      bytes = bytesOf(project.dump());
    }
    // Runs after the project edit, so for project.json it sees the changed bytes.
    if (editEntry && !editEntry(name, bytes)) continue;
    kept.emplace_back(name, std::move(bytes));
  }
  return zipOf(kept);
}

std::string failureOf(const std::function<void()>& call) {
  // Catches Failure alone: another exception type escapes and fails the test. The placeholder for
  // a call that does not throw equals none of the expected messages, so a missing failure shows up
  // as a plain mismatch.
  try {
    call();
  } catch (const Failure& f) {
    return f.what();
  }
  return "(no failure)";
}

Bytes packFoundation(SimulationEngine& engine) {
  // Scale 3 and 600 dpi differ from the fallbacks 2 and 300, so settings lost on the way would be
  // noticed.
  const json state = {{"name", "视野校准"}, {"spec", kFoundation}, {"exportOptions", {{"scale", 3}, {"dpi", 600}}}};
  return packSimulationProject(engine, state, kSavedAt);
}

// Covers the layout that other programs read: entry order, the head of project.json, the layer
// index and the raw layer bytes.
TEST(SimulationProject, PacksTheNormalisedSpecAndTheLayersInTheirOrder) {
  SimulationEngine engine;
  const Bytes archive = packFoundation(engine);
  const auto entries = entriesOf(archive);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].first, "project.json");
  EXPECT_EQ(entries[1].first, "numeric/ds1/index.json");
  EXPECT_EQ(entries[2].first, "numeric/ds1/field.bin");
  EXPECT_EQ(entries[3].first, "numeric/ds1/background.bin");

  const std::string text = textOf(entries[0].second);
  // Compared as raw text because parsing would hide the key order, the two-space indent and the
  // unescaped Chinese name. It also fixes savedAt as UTC with milliseconds.
  EXPECT_TRUE(text.starts_with(
            "{\n  \"format\": \"tsyproj/1\",\n  \"app\": {\n    \"name\": \"Tessaly\",\n    \"version\": \"0.1.0\"\n  },\n"
            "  \"name\": \"视野校准\",\n  \"track\": \"simulation\",\n  \"savedAt\": \"2026-03-04T05:06:07.089Z\",\n"))
      << text.substr(0, 300);
  EXPECT_NE(text.back(), '\n');
  const json project = json::parse(text);
  const NumericOutput numeric = engine.numericFor(kFoundation);
  const json& d = project["datasets"][0];
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  // nlohmann sorts keys when parsing; the order written is checked through the raw text.
  EXPECT_LT(text.find("\"origin\""), text.find("\"moduleId\""));
  EXPECT_LT(text.find("\"tag\""), text.find("\"text\""));
  EXPECT_LT(text.find("\"text\""), text.find("\"numericHash\""));
  // An exact list, so it also shows that unset fields such as viewMode, baseline, history and
  // blueprint are left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"algoVersion", "id", "moduleId", "numericHash", "origin", "params", "purpose",
                                            "seedCode", "seedLocked", "style", "tag", "text"}));
  EXPECT_EQ(project["activeDataset"], "ds1");
  EXPECT_EQ(d["numericHash"], numeric.numericHash);
  EXPECT_EQ(d["params"], numeric.resolved.spec.params);
  EXPECT_EQ(d["tag"], (json{{"style", "corner"}, {"corner", "tl"}, {"tone", "light"}}));
  EXPECT_EQ(project["export"], (json{{"scale", 3}, {"dpi", 600}}));

  const json index = json::parse(textOf(entries[1].second));
  ASSERT_EQ(index.size(), 2u);
  const NumericLayer& field = numeric.layers[0];
  EXPECT_EQ(index[0], (json{{"name", "field"}, {"file", "field.bin"}, {"dtype", "float32"}, {"byteOrder", "little"},
                            {"shape", field.shape}, {"unit", "a.u."}}));
  const auto& values = std::get<std::vector<float>>(field.data);
  const Bytes& raw = entries[2].second;
  // A float32 layer takes 4 bytes per value, with no header or padding.
  ASSERT_EQ(raw.size(), values.size() * 4);
  // First, middle and last value: a shift or a cut anywhere in the layer would upset at least one
  // position.
  for (std::size_t i : {std::size_t{0}, values.size() / 2, values.size() - 1}) {
    // Builds the word from its lowest byte up, so 00 00 80 3F becomes 0x3F800000, the float 1.0.
    // The top byte is widened first to keep the shift by 24 unsigned; as an int it could reach the
    // sign bit.
    const std::uint32_t word = raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16 | std::uint32_t{raw[4 * i + 3]} << 24;
    EXPECT_EQ(std::bit_cast<float>(word), values[i]) << i;
  }
}

// Two specs between them cover the lock, tag and text as well as baseline and history. The empty
// name and the missing exportOptions check the defaults on the same round trip.
TEST(SimulationProject, OpensWhatItPackedWithMatchingNumbers) {
  const json stats = {{"moduleId", "stats"},
                      {"seedCode", "ST-2026-0001"},
                      {"baseline", {{"seedCode", "ST-2026-0002"}, {"params", json::object()}}},
                      {"history", {{{"at", "2026-01-01T00:00:00.000Z"}, {"text", "改了均值"}, {"key", "mean"}}}}};
  for (const json& spec : {kFoundation, stats}) {
    SimulationEngine engine;
    const Bytes archive = packSimulationProject(engine, {{"name", ""}, {"spec", spec}}, kSavedAt);
    // A second engine has generated nothing yet, so a match cannot come from results kept by the
    // packing engine.
    SimulationEngine fresh;
    const SimulationOpening opened = openSimulationProject(fresh, archive);
    EXPECT_EQ(opened.hashCheck, "match");
    EXPECT_EQ(opened.state.spec, toJson(engine.resolve(spec).spec));
    EXPECT_EQ(opened.state.name, "未命名");
    EXPECT_EQ(opened.savedAlgoVersion, "0.1.0");
    EXPECT_EQ(opened.state.exportOptions.scale, 2);
    EXPECT_EQ(opened.state.exportOptions.dpi, 300);
  }
}

// A stats spec with every field away from its default.
const json kEveryField = {
    {"moduleId", "stats"},
    {"seedCode", "ST-2026-00A7"},
    {"seedLocked", true},
    {"viewMode", "clean"},
    {"params", {{"varName", "体重"}, {"unit", "g"}, {"decimals", 3}}},
    {"style", {{"chart", "violin"}, {"palette", "grey"}, {"title", "体重变化"}}},
    {"purpose", "pipeline"},
    {"tag", {{"corner", "tl"}, {"tone", "light"}}},
    {"baseline", {{"seedCode", "ST-2026-0B12"}, {"params", {{"decimals", 1}}}}},
    {"history",
     {{{"at", "2026-01-01T00:00:00.000Z"}, {"text", "改了小数位"}, {"key", "decimals"}},
      {{"at", "2026-01-02T08:30:00.000Z"}, {"text", "存为新基线"}, {"key", "baseline"}}}},
    {"blueprint", {{"name", "测量.csv"}, {"sha256", "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b"}}},
    {"text",
     {{"lang", "en"},
      {"relabel", {{"对照", "Control"}, {"体重", "Weight"}}},
      {"hidden", {"处理"}},
      {"added",
       {{{"id", "note"}, {"text", "n = 8"}, {"panelIndex", 1}, {"xPct", 30.5}, {"yPct", 80}, {"size", 14.5},
         {"color", "#aa3300"}, {"bold", true}, {"rotate", -30}}}}}}};

// Guards against a spec field that is written but not read back, or the reverse. Extend
// kEveryField when the spec gains a field.
TEST(SimulationProject, KeepsEveryFieldOfTheSpec) {
  SimulationEngine engine;
  const json expected = toJson(engine.resolve(kEveryField).spec);
  // Every field survives normalisation and differs from the module's defaults.
  const json plain = toJson(engine.resolve({{"moduleId", "stats"}, {"seedCode", "ST-2026-00A7"}}).spec);
  // Checks the test's own premise. If normalisation dropped a field, or its value equalled the
  // default, the comparison after reopening would pass even when the archive had lost it. The
  // assertion also protects the later lookups by key.
  for (const char* key : {"seedLocked", "viewMode", "baseline", "history", "blueprint", "text"}) {
    ASSERT_TRUE(expected.contains(key)) << key;
    EXPECT_FALSE(plain.contains(key)) << key;
  }
  // These four exist in the plain spec too, so here the values must differ rather than the keys.
  for (const char* key : {"params", "style", "purpose", "tag"}) EXPECT_NE(expected[key], plain[key]) << key;
  EXPECT_EQ(expected["history"].size(), 2u);
  EXPECT_EQ(expected["text"]["added"][0]["rotate"], -30);

  const Bytes archive = packSimulationProject(engine, {{"name", "体重"}, {"spec", kEveryField}}, kSavedAt);
  SimulationEngine fresh;
  const SimulationOpening opened = openSimulationProject(fresh, archive);
  EXPECT_EQ(opened.hashCheck, "match");
  // Compared with the spec resolved before packing, not with the raw input, since opening returns
  // the normalised form.
  EXPECT_EQ(opened.state.spec, expected);
  EXPECT_TRUE(opened.notes.empty());

  // Files written before a field was stored open with its default.
  for (const char* key : {"viewMode", "blueprint", "text", "history"}) {
    // The key is removed once from the stored record and once from the input. Both must resolve to
    // the same spec, which shows that the opener treats an absent key exactly as the resolver
    // does.
    const Bytes older = rezip(archive, [&](json& p) { p["datasets"][0].erase(key); });
    json without = kEveryField;
    without.erase(key);
    const SimulationOpening reopened = openSimulationProject(fresh, older);
    EXPECT_EQ(reopened.state.spec, toJson(engine.resolve(without).spec)) << key;
    EXPECT_FALSE(reopened.state.spec.contains(key)) << key;
  }
}

// Walks through the four verdicts of openSimulationProject, with edits that change the stored
// hash, the stored version or the parameters.
TEST(SimulationProject, HashCheckTellsHowTheRegeneratedNumbersCompare) {
  SimulationEngine engine;
  const Bytes archive = packFoundation(engine);
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    const char* hashCheck;
  };
  // Two pairs matter here. A changed hash is a "mismatch" while the version is the same, and
  // "algo-changed" once the version is 0.0.9. With version 0.0.9 but the right hash the verdict
  // stays "match", because hashes are compared first. Setting spots from 7 to 9 leaves the stored
  // hash behind, so the new numbers differ from it.
  const Case cases[] = {
      {"untouched", [](json&) {}, "match"},
      {"numbers changed in the archive", [](json& p) { p["datasets"][0]["params"]["spots"] = 9; }, "mismatch"},
      {"hash changed", [](json& p) { p["datasets"][0]["numericHash"] = std::string(64, '0'); }, "mismatch"},
      {"older algorithm, other numbers",
       [](json& p) {
         p["datasets"][0]["numericHash"] = std::string(64, '0');
         p["datasets"][0]["algoVersion"] = "0.0.9";
       },
       "algo-changed"},
      {"older algorithm, same numbers", [](json& p) { p["datasets"][0]["algoVersion"] = "0.0.9"; }, "match"},
      {"no hash", [](json& p) { p["datasets"][0].erase("numericHash"); }, "not-recorded"},
      {"hash not text", [](json& p) { p["datasets"][0]["numericHash"] = 5; }, "not-recorded"},
  };
  for (const Case& c : cases) {
    // Each case starts from the same good archive, so edits do not add up.
    const SimulationOpening opened = openSimulationProject(engine, rezip(archive, c.edit));
    EXPECT_EQ(opened.hashCheck, c.hashCheck) << c.what;
  }
  // Layer files are never read: damaging one changes nothing.
  const Bytes layersGone = rezip(archive, nullptr, [](const std::string& name, Bytes&) { return !name.starts_with("numeric/"); });
  EXPECT_EQ(openSimulationProject(engine, layersGone).hashCheck, "match");
}

TEST(SimulationProject, OpensTheActiveDatasetAndRepairsWhatWasStored) {
  SimulationEngine engine;
  const Bytes archive = packFoundation(engine);
  // The list becomes a string, the original ds1 and the altered ds2. A reader that ignored
  // activeDataset would take ds1, the first record, and report "match" with no note.
  const Bytes edited = rezip(archive, [](json& p) {
    json other = p["datasets"][0];
    other["id"] = "ds2";
    other["params"]["spots"] = 500;  // out of range: repaired with a note
    p["datasets"] = json::array({"not a record", p["datasets"][0], other});
    p["activeDataset"] = "ds2";
    // Neither 7 nor 200 is an allowed value, so both fall back on their own: scale to 2, dpi to
    // 300.
    p["export"] = {{"scale", 7}, {"dpi", 200}};
    p["name"] = std::string(130, 'n');
  });
  const SimulationOpening opened = openSimulationProject(engine, edited);
  EXPECT_EQ(opened.state.exportOptions.scale, 2);
  EXPECT_EQ(opened.state.exportOptions.dpi, 300);
  // The stored 130 characters are cut to 120 when the name is read.
  EXPECT_EQ(opened.state.name, std::string(120, 'n'));
  EXPECT_NE(opened.state.spec["params"]["spots"], 500);
  // The single note belongs to the repaired spots; correcting the name and the export settings
  // adds none.
  EXPECT_EQ(opened.notes.size(), 1u);
  // The stored hash still belongs to 7 spots, while the repaired value yields other numbers.
  EXPECT_EQ(opened.hashCheck, "mismatch");

  // Rows are record, expected scale, expected dpi. Whole numbers written as 4.0 and 600.0 count as
  // exact, 2.5 does not, and the text "300" is no number and arrives at 300 through the fallback.
  // The last row passes an array in place of a record.
  const json settings[][3] = {{{{"scale", 5}, {"dpi", 150}}, 5, 150},
                              {{{"scale", 4.0}, {"dpi", 600.0}}, 4, 600},
                              {{{"scale", 2.5}, {"dpi", "300"}}, 2, 300},
                              {{{"scale", 0}, {"dpi", 72}}, 2, 300},
                              {json::array(), 2, 300}};
  for (const auto& [record, scale, dpi] : settings) {
    const ProjectExportSettings got = projectExportSettings(record);
    EXPECT_EQ(got.scale, scale.get<int>()) << record;
    EXPECT_EQ(got.dpi, dpi.get<int>()) << record;
  }
}

// A ZIP whose central directory declares `declared` bytes for the first entry.
Bytes withDeclaredSize(Bytes archive, std::uint32_t declared) {
  // Looks for the signature "PK" 1 2 of a central directory record. The uncompressed size sits at
  // offset 24 and takes 4 bytes, hence the bound of 28. For 100 the bytes become 64 00 00 00 in
  // hexadecimal.
  for (std::size_t at = 0; at + 28 <= archive.size(); ++at) {
    if (archive[at] == 'P' && archive[at + 1] == 'K' && archive[at + 2] == 1 && archive[at + 3] == 2) {
      for (int i = 0; i < 4; ++i) archive[at + 24 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
      return archive;
    }
  }
  ADD_FAILURE() << "no central directory record";
  return archive;
}

// nested(2) is "[[]]": valid JSON with exactly `depth` levels.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One row per way a file can be unusable, from broken ZIP structure through the JSON and format
// checks to the resolver's messages.
TEST(SimulationProject, DamagedOrForeignFilesGiveTheirMessages) {
  SimulationEngine engine;
  const Bytes good = packFoundation(engine);
  const Bytes project = entriesOf(good)[0].second;
  std::vector<std::pair<std::string, Bytes>> many;
  // The entries are empty, so the refusal is due to their number and not to their size.
  for (int i = 0; i < 1001; ++i) many.emplace_back("e" + std::to_string(i), Bytes{});
  // A ZIP reader starts from the directory at the end of the file, which the cut removes.
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes crc = good;
  // The local header has 30 bytes and the name "project.json" 12, so the data begins soon after
  // byte 42 and byte 60 falls within it. Flipping its bits leaves the directory readable, and the
  // damage shows while the entry is being extracted.
  crc[60] ^= 0xFF;  // inside project.json's compressed data
  // Spaces compress well, so the archive stays small and the entry's unpacked size is what gets it
  // refused. Its track says "plan", yet Simulation is expected below: an oversized project.json is
  // not used to choose the track.
  const json fiveMiB = {{"format", "tsy-project/1"}, {"track", "plan"}, {"pad", std::string(5u << 20, ' ')}};

  struct Case {
    const char* what;
    Bytes file;
    std::string message;
  };
  const Case cases[] = {
      {"not a ZIP", bytesOf("hello, this is plain text and no archive at all"), "这不是有效的工程文件"},
      {"empty", Bytes{}, "这不是有效的工程文件"},
      {"cut in half", truncated, "这不是有效的工程文件"},
      {"damaged data", crc, "这不是有效的工程文件"},
      {"too many entries", zipOf(many), "这不是有效的工程文件"},
      {"declares less than it holds", withDeclaredSize(zipOf({{"project.json", Bytes(1u << 20, ' ')}}), 100),
       "这不是有效的工程文件"},
      {"no project.json", zipOf({{"other.json", project}}), "工程文件里没有 project.json，或它过大"},
      {"project.json of 5 MiB", zipOf({{"project.json", bytesOf(fiveMiB.dump())}}), "工程文件里没有 project.json，或它过大"},
      {"not JSON", zipOf({{"project.json", bytesOf("{\"format\": ")}}), "工程文件内容损坏，无法解析"},
      {"65 levels deep", zipOf({{"project.json", bytesOf(nested(65))}}), "工程文件内容损坏，无法解析"},
      {"not a record", zipOf({{"project.json", bytesOf(nested(64))}}), "工程文件的格式版本不受支持"},
      {"other format", rezip(good, [](json& p) { p["format"] = "tsyproj/2"; }), "工程文件的格式版本不受支持"},
      {"no dataset", rezip(good, [](json& p) { p["datasets"] = json::array({1, "x"}); }), "工程文件里没有数据集"},
      {"unknown module", rezip(good, [](json& p) { p["datasets"][0]["moduleId"] = "nope"; }), "没有这个模块：nope"},
      {"bad seed", rezip(good, [](json& p) { p["datasets"][0].erase("seedCode"); }),
       "种子短码格式不对，应类似 QP-2026-7F3A"},
  };
  for (const Case& c : cases) {
    // Detection must not throw on damaged input. It answers Simulation, and the opener then
    // supplies the message. The nested cases mark the depth limit: 65 levels cannot be parsed,
    // while 64 are parsed and fail later because an array is no project record.
    EXPECT_EQ(detectProjectTrack(c.file), ProjectTrack::Simulation) << c.what;
    EXPECT_EQ(failureOf([&] { openSimulationProject(engine, c.file); }), c.message) << c.what;
  }
}

TEST(ProjectJson, NestingIsCountedOutsideStringsOnly) {
  EXPECT_TRUE(jsonNestingWithin(nested(64), 64));
  EXPECT_FALSE(jsonNestingWithin(nested(65), 64));
  // The 100 brackets are inside a string and do not count. The escaped quote after them does not
  // end the string, so the next two brackets are ignored too and the depth stays 1.
  EXPECT_TRUE(jsonNestingWithin("{\"a\": \"" + std::string(100, '[') + "\\\"[[\"}", 1));
  // Here the key ends in an escaped backslash, so the quote after it does close the string. The
  // array behind it is the third level and exceeds 2. A scanner that took that quote as escaped
  // would miss it.
  EXPECT_FALSE(jsonNestingWithin("[{\"a\\\\\": [1]}]", 2));
}

// The source "x" names no real table. The archive functions store and return the spec as given, so
// that does not matter here.
const json kMeasuredSpec = {{"source", "x"}, {"columns", {"a", "b"}}};

// Follows one table through the archive, first unchanged, then with its last byte altered.
TEST(MeasuredProject, KeepsTheSourceAndTellsWhetherItIsIntact) {
  const Bytes source = bytesOf("group,value\nA,1\nB,2\n");
  const Bytes archive = writeMeasuredProject("细胞计数", kMeasuredSpec, "counts.csv", source, kSavedAt);
  const auto entries = entriesOf(archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "project.json");
  EXPECT_EQ(entries[1].first, "raw/source.bin");
  EXPECT_EQ(detectProjectTrack(archive), ProjectTrack::Measurement);
  // The digest is that of the raw source bytes, not of the compressed entry.
  EXPECT_EQ(json::parse(textOf(entries[0].second))["source"],
            (json{{"name", "counts.csv"}, {"sha256", sha256Hex(source)}, {"bytes", source.size()}}));

  const MeasuredProjectContent opened = readMeasuredProject(archive);
  EXPECT_EQ(opened.name, "细胞计数");
  EXPECT_EQ(opened.spec, kMeasuredSpec);
  EXPECT_EQ(opened.recorded.name, "counts.csv");
  EXPECT_EQ(opened.source, source);
  EXPECT_TRUE(opened.sourceIntact);

  const Bytes edited = rezip(archive, [](json& p) { p["source"].erase("name"); },
                             [](const std::string& name, Bytes& bytes) {
                               // Replaces the final newline by '3'. The length stays the same, so
                               // the recorded size still fits and the hash alone reveals the
                               // change.
                               if (name == "raw/source.bin") bytes.back() = '3';
                               return true;
                             });
  const MeasuredProjectContent changed = readMeasuredProject(edited);
  // Reading still succeeds: an altered source is flagged, and its own digest is returned beside
  // the recorded one.
  EXPECT_FALSE(changed.sourceIntact);
  EXPECT_EQ(changed.recorded.name, "原件");
  EXPECT_EQ(changed.sourceSha256, sha256Hex(changed.source));
}

// A measured archive needs both entries, so whichever is dropped, the same message follows.
TEST(MeasuredProject, RefusesIncompleteOrForeignArchives) {
  const Bytes source = bytesOf("a,b\n1,2\n");
  const Bytes good = writeMeasuredProject("m", kMeasuredSpec, "s.csv", source, kSavedAt);
  const auto drop = [&](const char* entry) {
    return rezip(good, nullptr, [entry](const std::string& name, Bytes&) { return name != entry; });
  };
  const Bytes oversize = rezip(good, nullptr, [](const std::string& name, Bytes& bytes) {
    // 20 MiB is 20971520 bytes; one more puts the source over the limit. It is then treated as
    // absent, which is why this case shares the message for a missing entry.
    if (name == "raw/source.bin") bytes.assign((20u << 20) + 1, 'x');
    return true;
  });
  // Kept in a variable because the detection and dispatcher checks at the end use it again.
  const Bytes projectOnly = drop("raw/source.bin");
  const struct {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not a ZIP", bytesOf("PK"), "这不是有效的工程文件"},
      {"no source", projectOnly, "工程文件里缺少设置或原件"},
      {"no settings", drop("project.json"), "工程文件里缺少设置或原件"},
      {"source over 20 MiB", oversize, "工程文件里缺少设置或原件"},
      {"too deep", rezip(good, [](json& p) { p["spec"] = json::parse(nested(70)); }), "工程文件内容损坏，无法解析"},
      {"other format", rezip(good, [](json& p) { p["format"] = "tsy-project/1"; }), "工程文件的格式版本不受支持"},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf([&] { readMeasuredProject(c.file); }), c.message) << c.what;
  // Without its source the measured project is still detected as one, and the dispatcher
  // answers with the measured opener's message.
  EXPECT_EQ(detectProjectTrack(projectOnly), ProjectTrack::Measurement);
  // Sends the archive as Base64 text, the other form payloadBytes accepts besides binary values.
  Dispatcher d(Language::Zh);
  EXPECT_EQ(d.handle({1, "open", {{"bytes", base64(projectOnly)}}}).error, "工程文件里缺少设置或原件");
}

const json kPlan = {{"name", "图版"}, {"columns", 2}, {"slots", json::array()}};

// Four files with three distinct contents go in, so three raw entries and project.json come out.
// The second half damages that archive in three different ways at once.
TEST(BoardProject, StoresEachSourceOnceAndReadsBackOnlyIntactOnes) {
  const Bytes table = bytesOf("g,v\nA,1\n");
  const Bytes image = bytesOf("\x89PNG not really");
  const Bytes other = bytesOf("x,y\n1,2\n");
  // "a again.csv" has the same bytes as "a.csv" and therefore the same digest and entry name, so
  // it is stored and listed once.
  const BoardSourceFile files[] = {
      {"a.csv", "table", table}, {"blot.png", "image", image}, {"a again.csv", "table", table}, {"b.csv", "table", other}};
  const Bytes archive = writeBoardProject("我的图版", kPlan, files, kSavedAt);
  const auto entries = entriesOf(archive);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].first, "raw/" + sha256Hex(table) + ".bin");
  EXPECT_EQ(entries[1].first, "raw/" + sha256Hex(image) + ".bin");
  // For boards project.json comes last, after the sources; simulation and measured archives put it
  // first.
  EXPECT_EQ(entries[3].first, "project.json");
  const json project = json::parse(textOf(entries[3].second));
  EXPECT_EQ(project["format"], "tsy-project/1");
  EXPECT_EQ(project["track"], "plan");
  EXPECT_EQ(project["sources"][1], (json{{"sha256", sha256Hex(image)}, {"name", "blot.png"}, {"kind", "image"}}));
  EXPECT_EQ(detectProjectTrack(archive), ProjectTrack::Plan);

  const BoardProjectContent opened = readBoardProject(archive);
  EXPECT_EQ(opened.name, "我的图版");
  EXPECT_EQ(opened.plan, kPlan);
  EXPECT_TRUE(opened.notes.empty());
  ASSERT_EQ(opened.sources.size(), 3u);
  EXPECT_EQ(opened.sources[1].kind, "image");
  EXPECT_EQ(opened.sources[1].bytes, image);
  EXPECT_EQ(opened.sources[2].name, "b.csv");

  // One source missing, one edited, one listed without a valid hash: notes; the rest loads.
  const std::string imageEntry = entries[1].first;
  const std::string otherEntry = entries[2].first;
  // Adds a listed source whose hash is not a digest, so no entry can belong to it.
  const Bytes damaged = rezip(archive, [](json& p) { p["sources"].push_back({{"sha256", "nothex"}, {"name", "c.csv"}}); },
                              [&](const std::string& name, Bytes& bytes) {
                                // The altered entry keeps its name, which is the old digest. Its
                                // content no longer has that digest, so it is refused as changed,
                                // whereas the dropped image is reported as missing.
                                if (name == otherEntry) bytes[0] = 'z';
                                return name != imageEntry;
                              });
  const BoardProjectContent partial = readBoardProject(damaged);
  // The notes follow the order of the source list, not the kind of trouble. The expected texts are
  // the two note templates with the recorded name filled in.
  EXPECT_EQ(partial.notes, (std::vector<std::string>{"缺少原件「blot.png」", "原件「b.csv」与保存时记录的哈希不一致，没有载入",
                                                     "缺少原件「c.csv」"}));
  ASSERT_EQ(partial.sources.size(), 1u);
  EXPECT_EQ(partial.sources[0].bytes, table);
}

// Checks the limit for a single source and the budget for their sum separately, on one archive.
TEST(BoardProject, SourcesOverTheirLimitOrTheBudgetStayOut) {
  const Bytes a(10, 'a');
  const Bytes b(10, 'b');
  const Bytes c(10, 'c');
  // 60 MiB is 62914560 bytes, and this source has one more.
  const Bytes huge((60u << 20) + 1, 'h');
  const BoardSourceFile files[] = {{"a", "table", a}, {"huge", "image", huge}, {"b", "table", b}, {"c", "table", c}};
  const Bytes archive = writeBoardProject("b", kPlan, files, kSavedAt);
  // With a budget of 25, "a" takes 10 and leaves 15. "huge" is over its own limit and uses up
  // nothing, "b" takes 10 and leaves 5, and "c" needs 10 and stays out. Had "huge" been charged,
  // "b" would be missing as well.
  const BoardProjectContent opened = readBoardProject(archive, 25);
  EXPECT_EQ(opened.notes, (std::vector<std::string>{"缺少原件「huge」", "缺少原件「c」"}));
  ASSERT_EQ(opened.sources.size(), 2u);
  EXPECT_EQ(opened.sources[1].bytes, b);
  // With the default budget "c" fits, which leaves the note for the oversized source.
  EXPECT_EQ(readBoardProject(archive).notes, (std::vector<std::string>{"缺少原件「huge」"}));
}

TEST(BoardProject, RefusesDamagedArchivesAndOverlongSourceLists) {
  const Bytes table = bytesOf("g,v\nA,1\n");
  const BoardSourceFile files[] = {{"a.csv", "table", table}};
  const Bytes good = writeBoardProject("b", kPlan, files, kSavedAt);
  const auto seventeen = [](json& p) {
    // One source is already listed, and 16 copies make 17, one above the limit. Repeated entries
    // count although they share a single digest.
    for (int i = 0; i < 16; ++i) p["sources"].push_back(p["sources"][0]);
  };
  const struct {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not a ZIP", bytesOf("no archive"), "这不是有效的工程文件"},
      {"no project.json", rezip(good, nullptr, [](const std::string& n, Bytes&) { return n != "project.json"; }),
       "工程文件内容损坏，无法解析"},
      {"not JSON", zipOf({{"project.json", bytesOf("{")}}), "工程文件内容损坏，无法解析"},
      {"too deep", rezip(good, [](json& p) { p["plan"] = json::parse(nested(80)); }), "工程文件内容损坏，无法解析"},
      {"17 sources", rezip(good, seventeen), "工程文件内容损坏，无法解析"},
  };
  // Unlike the simulation opener, the board reader gives an absent project.json the same message
  // as unreadable JSON.
  for (const auto& c : cases) EXPECT_EQ(failureOf([&] { readBoardProject(c.file); }), c.message) << c.what;
  // 16 listed sources are fine; the format string is not examined.
  const Bytes sixteen = rezip(good, [](json& p) {
    // 15 copies make 16 listed entries, the largest number accepted. They have the same digest, so
    // the source is returned once.
    for (int i = 0; i < 15; ++i) p["sources"].push_back(p["sources"][0]);
    p["format"] = "tsy-project/9";
  });
  EXPECT_EQ(readBoardProject(sixteen).sources.size(), 1u);
}

// Runs the requests end to end: a simulation round trip, failures reported in the response, and a
// board whose source must be usable afterwards.
TEST(ProjectRequests, PackThenOpenThroughTheDispatcher) {
  Dispatcher d(Language::Zh);
  const EngineResponse packed =
      d.handle({1, "pack", {{"state", {{"name", "p"}, {"spec", kFoundation}, {"exportOptions", {{"scale", 4}}}}}}});
  ASSERT_TRUE(packed.ok) << packed.error;
  // The result refers to buffer 0; the archive bytes travel beside the JSON and not inside it.
  EXPECT_EQ(packed.result, (json{{"$buffer", 0}}));
  ASSERT_EQ(packed.buffers.size(), 1u);

  const EngineResponse opened = d.handle({2, "open", {{"bytes", json::binary(packed.buffers[0])}, {"known", json::array()}}});
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.result["track"], "simulation");
  const json& o = opened.result["opened"];
  EXPECT_EQ(o["hashCheck"], "match");
  EXPECT_EQ(o["state"]["name"], "p");
  // The request gave a scale but no dpi, so dpi comes back as the default 300.
  EXPECT_EQ(o["state"]["exportOptions"], (json{{"scale", 4}, {"dpi", 300}}));
  EXPECT_EQ(o["state"]["spec"], toJson(resolveSpec(kFoundation).spec));
  EXPECT_EQ(o["notes"], json::array());

  // Text that is not Base64 and an absent field both leave payloadBytes empty, while "plain text"
  // decodes properly and fails later because it is no ZIP. The three share one message. The empty
  // m-pack payload names no loaded table, hence its own error.
  const struct {
    const char* kind;
    json payload;
    const char* error;
  } failures[] = {
      {"open", {{"bytes", base64(bytesOf("plain text"))}}, "这不是有效的工程文件"},
      {"open", {{"bytes", "not base64!"}}, "这不是有效的工程文件"},
      {"open", json::object(), "这不是有效的工程文件"},
      {"pack", {{"state", {{"spec", {{"moduleId", "nope"}}}}}}, "没有这个模块：nope"},
      {"m-pack", json::object(), "原件不在内存里，请重新导入"},
  };
  for (const auto& f : failures) {
    // The dispatcher turns a Failure into ok = false with its message, so nothing is thrown here.
    const EngineResponse r = d.handle({3, f.kind, f.payload});
    EXPECT_FALSE(r.ok) << f.kind;
    EXPECT_EQ(r.error, f.error) << f.kind << " " << f.payload;
  }
  // A board project opens with its plan normalised and its sources imported.
  const Bytes source = bytesOf("a\n1\n");
  const BoardSourceFile files[] = {{"a.csv", "table", source}};
  const EngineResponse board = d.handle({5, "open", {{"bytes", json::binary(writeBoardProject("b", kPlan, files, kSavedAt))}}});
  ASSERT_TRUE(board.ok) << board.error;
  EXPECT_EQ(board.result["track"], "plan");
  EXPECT_EQ(board.result["notes"], json::array());
  EXPECT_EQ(board.result["plan"]["columns"], 2);
  // The request names the table by digest alone. It can succeed just because opening the board put
  // the source where the measured requests find it.
  const EngineResponse reloaded = d.handle({6, "m-render", {{"spec", {{"source", sha256Hex(source)}}}}});
  EXPECT_TRUE(reloaded.ok) << reloaded.error;
}

// A measured project packs the imported source with the normalised spec and opens by importing
// the source again: intact when the stored hash still matches, refused when it is simulated.
TEST(MeasuredProjectRequests, PackThenOpenImportsTheSourceAgain) {
  Dispatcher d(Language::Zh);
  const Bytes table = bytesOf("对照,处理\n5.1,6.8\n4.8,7.2\n5.3,6.9\n");
  const EngineResponse loaded = d.handle({1, "m-load", {{"name", "t.csv"}, {"bytes", json::binary(table)}}});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const std::string sha = loaded.result["sha256"];
  // The step kind "bogus" is unknown on purpose, so that normalising before storage leaves a
  // visible trace: an empty step list.
  const json spec = {{"source", sha}, {"variable", {{"name", "体积"}}}, {"steps", json::array({{{"kind", "bogus"}}})}};
  const EngineResponse packed = d.handle({2, "m-pack", {{"state", {{"name", "肿瘤"}, {"spec", spec}}}}});
  ASSERT_TRUE(packed.ok) << packed.error;
  ASSERT_EQ(packed.buffers.size(), 1u);
  const MeasuredProjectContent stored = readMeasuredProject(packed.buffers[0]);
  EXPECT_EQ(stored.source, table);
  EXPECT_EQ(stored.recorded.name, "t.csv");
  EXPECT_EQ(stored.spec["steps"], json::array());  // stored normalised

  // A new dispatcher has no tables loaded, so the render below depends on the source taken from
  // the archive.
  Dispatcher fresh(Language::Zh);
  const EngineResponse opened = fresh.handle({3, "open", {{"bytes", json::binary(packed.buffers[0])}}});
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.result["track"], "measurement");
  EXPECT_EQ(opened.result["state"]["name"], "肿瘤");
  // The digest is that of the table loaded from the archive; equal bytes give the same value as
  // the first import.
  EXPECT_EQ(opened.result["state"]["spec"]["source"], sha);
  EXPECT_EQ(opened.result["file"]["name"], "t.csv");
  EXPECT_TRUE(opened.result["sourceIntact"].get<bool>());
  EXPECT_TRUE(fresh.handle({4, "m-render", {{"spec", opened.result["state"]["spec"]}}}).ok);

  // A source edited inside the archive opens, marked as not intact.
  const Bytes edited = bytesOf("对照,处理\n5.1,6.8\n4.8,7.2\n5.3,9.9\n");
  const Bytes tampered = rezip(packed.buffers[0], nullptr, [&](const std::string& name, Bytes& bytes) {
    if (name == "raw/source.bin") bytes = edited;
    return true;
  });
  const EngineResponse reopened = fresh.handle({5, "open", {{"bytes", json::binary(tampered)}}});
  ASSERT_TRUE(reopened.ok) << reopened.error;
  // The digest in project.json was left alone and belongs to the old bytes, so it differs from
  // that of the loaded table.
  EXPECT_FALSE(reopened.result["sourceIntact"].get<bool>());
}

}  // namespace
}  // namespace tsy
