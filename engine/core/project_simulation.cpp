/*
 * Saves a simulated figure as a ZIP and restores it by generating its numbers again. Packing
 * resolves and generates the spec first, then writes the settings, an index and one binary file
 * per numeric layer. Opening takes the dataset record back to a spec input, sends it through the
 * resolver and compares the new numeric hash with the stored one. The record written by
 * datasetRecord and the keys read by specInputOf must therefore stay in step.
 */
#include "engine/core/project_simulation.h"

#include <bit>

#include "engine/base/failure.h"
#include "engine/core/project_archive.h"
#include "engine/export/zip_writer.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Used for the dataset's id, for activeDataset and for the folder of the layer files, which must
// agree.
constexpr const char* kDatasetId = "ds1";
constexpr int kScales[] = {1, 2, 3, 4, 5};
constexpr int kDpis[] = {150, 300, 600};

// The number when it equals one of the allowed values exactly, else the fallback.
template <std::size_t N>
int oneOf(const json& record, const char* key, const int (&allowed)[N], int fallback) {
  if (!record.is_object() || !record.contains(key) || !record[key].is_number()) return fallback;
  // Compared as a double, so 4.0 is accepted as 4 while 2.5 matches nothing and gives the
  // fallback. Converting to int first would turn 2.5 into 2.
  const double value = record[key].get<double>();
  for (const int a : allowed) {
    if (value == a) return a;
  }
  return fallback;
}

const char* dtypeName(const LayerData& data) {
  // Relies on the order of alternatives in LayerData. The name must also match the width
  // layerBytes writes, or other programs would misread the layer.
  switch (data.index()) {
    case 0: return "float32";
    case 1: return "float64";
    default: return "int32";
  }
}

template <typename Word>
void appendLittleEndian(std::vector<std::uint8_t>& out, Word word) {
  // Shifting makes the result independent of the machine's byte order. The float 1.0 has the word
  // 0x3F800000 and is written as 00 00 80 3F.
  for (std::size_t i = 0; i < sizeof(Word); ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

std::vector<std::uint8_t> layerBytes(const LayerData& data) {
  std::vector<std::uint8_t> out;
  std::visit(
      [&](const auto& values) {
        // sizeof does not evaluate values[0], so an empty layer is fine here.
        out.reserve(values.size() * sizeof(values[0]));
        for (const auto v : values) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, float>) {
            appendLittleEndian(out, std::bit_cast<std::uint32_t>(v));
          } else if constexpr (std::is_same_v<T, double>) {
            appendLittleEndian(out, std::bit_cast<std::uint64_t>(v));
          } else {
            // The cast keeps the two's complement bits: -1 is written as FF FF FF FF.
            appendLittleEndian(out, static_cast<std::uint32_t>(v));
          }
        }
      },
      data);
  return out;
}

// The stored dataset: every field of the normalised spec, so opening resolves the same spec.
ordered_json datasetRecord(const ResolvedSpec& r, const std::string& numericHash) {
  const FigureSpec& s = r.spec;
  ordered_json d = ordered_json::object();
  d["id"] = kDatasetId;
  d["origin"] = "simulated";
  d["moduleId"] = s.moduleId;
  d["algoVersion"] = r.meta->algoVersion;
  d["seedCode"] = s.seedCode;
  // Optional fields are written just when set, so an absent key stands for the default when the
  // record is read.
  if (s.seedLocked) d["seedLocked"] = true;
  if (s.viewMode) d["viewMode"] = *s.viewMode;
  d["params"] = ordered_json(s.params);
  d["style"] = ordered_json(s.style);
  d["purpose"] = s.purpose;
  d["tag"] = {{"style", "corner"},
              {"corner", std::string(tagCornerName(s.tag.corner))},
              {"tone", std::string(tagToneName(s.tag.tone))}};
  if (!isDefaultTextSettings(s.text)) d["text"] = textSettingsJson(s.text);
  d["numericHash"] = numericHash;
  if (s.baseline) d["baseline"] = {{"seedCode", s.baseline->seedCode}, {"params", ordered_json(s.baseline->params)}};
  if (!s.history.empty()) {
    ordered_json history = ordered_json::array();
    for (const HistoryEntry& h : s.history) history.push_back({{"at", h.at}, {"text", h.text}, {"key", h.key}});
    d["history"] = std::move(history);
  }
  if (s.blueprint) d["blueprint"] = {{"name", s.blueprint->name}, {"sha256", s.blueprint->sha256}};
  return d;
}

// The spec input rebuilt from a stored dataset: module and seed as text, the rest as stored.
json specInputOf(const json& dataset) {
  json input = {{"moduleId", textField(dataset, "moduleId")}, {"seedCode", textField(dataset, "seedCode")}};
  // Just a JSON true locks the seed; a stored 1 or "true" does not.
  if (dataset.value("seedLocked", json(false)) == true) input["seedLocked"] = true;
  // Values are passed on unchecked, because the resolver repairs or refuses them. A new field in
  // datasetRecord must be added here too, or it is lost on opening.
  for (const char* key : {"viewMode", "params", "style", "purpose", "tag", "text", "baseline", "history", "blueprint"}) {
    if (dataset.contains(key)) input[key] = dataset[key];
  }
  return input;
}

// The record whose id equals activeDataset, or the first record when none matches; entries that
// are not objects are skipped. The pointer leads into `project`, which must outlive it. Null when
// the list is absent, not an array or without records.
const json* activeDataset(const json& project) {
  const auto list = project.find("datasets");
  if (list == project.end() || !list->is_array()) return nullptr;
  const json* first = nullptr;
  const json active = project.value("activeDataset", json());
  for (const json& d : *list) {
    if (!d.is_object()) continue;
    if (first == nullptr) first = &d;
    if (active.is_string() && d.contains("id") && d["id"] == active) return &d;
  }
  return first;
}

}  // namespace

ProjectExportSettings projectExportSettings(const json& record) {
  return {oneOf(record, "scale", kScales, 2), oneOf(record, "dpi", kDpis, 300)};
}

std::vector<std::uint8_t> packSimulationProject(SimulationEngine& engine, const json& state,
                                                std::chrono::system_clock::time_point savedAt) {
  const json in = state.is_object() ? state : json::object();
  // Comes before any writing, so a spec that cannot be resolved throws and no archive is begun.
  const NumericOutput numeric = engine.numericFor(in.value("spec", json::object()));
  const ProjectExportSettings settings = projectExportSettings(in.value("exportOptions", json::object()));

  ordered_json project = projectHead(kTrackFormat, projectName(in.value("name", json())), ProjectTrack::Simulation,
                                     savedAt);
  project["activeDataset"] = kDatasetId;
  project["datasets"] = ordered_json::array({datasetRecord(numeric.resolved, numeric.numericHash)});
  project["export"] = {{"scale", settings.scale}, {"dpi", settings.dpi}};

  const std::string folder = std::string("numeric/") + kDatasetId + "/";
  ordered_json index = ordered_json::array();
  std::vector<std::vector<std::uint8_t>> contents;
  // `names` and `contents` run in parallel: 0 is project.json, 1 the index, and the layers follow
  // from 2. The index gets its slot now to be stored ahead of the layers, though its text is known
  // after the loop.
  contents.push_back(projectJsonBytes(project));
  contents.emplace_back();  // the index, filled below
  std::vector<std::string> names = {std::string(kProjectEntry), folder + "index.json"};
  for (const NumericLayer& layer : numeric.layers) {
    index.push_back({{"name", layer.name},
                     {"file", layer.name + ".bin"},
                     {"dtype", dtypeName(layer.data)},
                     {"byteOrder", "little"},
                     {"shape", layer.shape},
                     {"unit", layer.unit ? ordered_json(*layer.unit) : ordered_json(nullptr)}});
    names.push_back(folder + layer.name + ".bin");
    contents.push_back(layerBytes(layer.data));
  }
  contents[1] = projectJsonBytes(index);

  std::vector<ZipEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], contents[i]});
  return writeZip(entries, kZipLevel, savedAt);
}

std::vector<std::uint8_t> packSimulationProject(SimulationEngine& engine, const json& state) {
  return packSimulationProject(engine, state, std::chrono::system_clock::now());
}

SimulationOpening openSimulationProject(SimulationEngine& engine, std::span<const std::uint8_t> bytes) {
  auto entries = readProjectEntries(
      bytes, [](std::string_view name, std::uint64_t size) { return name == kProjectEntry && size <= kProjectJsonLimit; },
      kProjectJsonLimit);
  const auto entry = entries.find(std::string(kProjectEntry));
  // An absent and an oversized project.json share one message.
  if (entry == entries.end() || entry->second.size() > kProjectJsonLimit) throw Failure(kNoProjectJson);
  const std::optional<json> project = parseProjectJson(entry->second);
  if (!project) throw Failure(kProjectUnparseable);
  if (!project->is_object() || textField(*project, "format") != kTrackFormat) {
    throw Failure(kProjectVersionUnsupported);
  }
  // Points into `project`, which stays alive until the function returns.
  const json* dataset = activeDataset(*project);
  if (dataset == nullptr) throw Failure(kNoDataset);

  const ResolvedSpec resolved = engine.resolve(specInputOf(*dataset));
  // The saved layers play no part: the numbers come from the resolved spec alone.
  const std::string regenerated = engine.generate(resolved)->numericHash;

  SimulationOpening out;
  out.savedAlgoVersion = textField(*dataset, "algoVersion");
  const std::string saved = textField(*dataset, "numericHash");
  // Equal hashes settle the matter before the version is looked at, so an older algorithm that
  // still gives the same numbers is a "match". The version decides just between two kinds of
  // difference: same version is "mismatch", another version "algo-changed".
  if (saved.empty()) {
    out.hashCheck = "not-recorded";
  } else if (saved == regenerated) {
    out.hashCheck = "match";
  } else {
    out.hashCheck = out.savedAlgoVersion == resolved.meta->algoVersion ? "mismatch" : "algo-changed";
  }
  out.state.name = projectName(project->value("name", json()));
  out.state.spec = toJson(resolved.spec);
  // A missing or unusable export record gives scale 2 and 300 dpi without adding a note.
  out.state.exportOptions = projectExportSettings(project->value("export", json::object()));
  out.notes = resolved.notes;
  return out;
}

json toJson(const SimulationOpening& opening) {
  return {{"state",
           {{"name", opening.state.name},
            {"spec", opening.state.spec},
            {"exportOptions", {{"scale", opening.state.exportOptions.scale}, {"dpi", opening.state.exportOptions.dpi}}}}},
          {"hashCheck", opening.hashCheck},
          {"savedAlgoVersion", opening.savedAlgoVersion},
          {"notes", opening.notes}};
}

}  // namespace tsy
