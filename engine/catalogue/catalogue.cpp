/*
 * Builds the module catalogue once and serves it as a list, by id and as JSON. The catalogue lines
 * decide which modules exist and in what order; the module list only supplies a factory that fills
 * in the rest, so a factory whose id has no line adds nothing. metaFor joins the two for one line,
 * catalogueMetas keeps the joined result in a static vector, and both the lookup and the JSON read
 * that vector. Picker groups are separate data that refer to modules by id and meet the metas only
 * in the JSON.
 */
#include "engine/catalogue/catalogue.h"

namespace tsy {

// Each module's own meta, defined in its folder's meta.cpp.
#define TSY_MODULE(ident, id) ModuleMeta ident##Meta();
#include "modules/module_list.inc"
#undef TSY_MODULE

namespace {

// The modules whose own metas exist, by id: the module list of modules/CMakeLists.txt.
struct MetaSource {
  // Must match the id of a catalogue line exactly, as that comparison is the only link between a
  // factory and its line.
  const char* id;
  // A plain function pointer, so the table holds only constants and no meta is built until metaFor
  // calls it.
  ModuleMeta (*make)();
};
// The list is included a second time with TSY_MODULE redefined: the first pass declared the
// factories, this one turns the same entries into table rows, so the two cannot drift apart. The
// macro takes ident apart from id because an id such as "wb-membrane" has a hyphen and cannot form
// part of a function name.
constexpr MetaSource kMetaSources[] = {
#define TSY_MODULE(ident, id) {id, &ident##Meta},
#include "modules/module_list.inc"
#undef TSY_MODULE
};

// Starts from an empty meta, takes the module's own one if the table has it, then lays the line's
// identity over it. The own meta therefore decides schemas and presets, while the catalogue line
// has the last word on id, names, summaries, seed prefix and version.
ModuleMeta metaFor(const CatalogueLine& line) {
  ModuleMeta meta;
  for (const MetaSource& source : kMetaSources) {
    // The scan goes on after a match, so if two table rows shared an id the later one would win.
    if (line.id == source.id) meta = source.make();
  }
  // Guarantees at least one preset to readers of the meta, whether the module has no factory or
  // its factory left the list empty.
  if (meta.presets.empty()) meta.presets.push_back(Preset{"default", "默认", "Default"});
  // These assignments have to follow the factory call, which replaces the whole meta. For the "wb"
  // line the result carries seed prefix "WB" and version "0.1.0" whatever the factory set.
  meta.id = line.id;
  meta.name = line.name;
  meta.nameEn = line.nameEn;
  meta.summary = line.summary;
  meta.summaryEn = line.summaryEn;
  meta.seedPrefix = line.seedPrefix;
  meta.algoVersion = line.algoVersion;
  return meta;
}

}  // namespace

// The first call runs the factories; later calls return the same vector. Initialisation of a
// function-local static is thread-safe, and if a factory throws, the next call tries again. A
// factory must not call back into this function or findModuleMeta, since re-entering the
// initialisation is undefined behaviour.
const std::vector<ModuleMeta>& catalogueMetas() {
  static const std::vector<ModuleMeta> metas = [] {
    std::vector<ModuleMeta> out;
    for (const CatalogueLine& line : catalogueLines()) out.push_back(metaFor(line));
    return out;
  }();
  return metas;
}

// Linear search by exact, case-sensitive match. The pointer refers into the static vector, which
// is const and does not grow after it is built, so it stays valid while the program runs and the
// caller must not delete it.
const ModuleMeta* findModuleMeta(std::string_view id) {
  for (const ModuleMeta& meta : catalogueMetas()) {
    if (meta.id == id) return &meta;
  }
  return nullptr;
}

// Builds a fresh value on each call. The modules array keeps catalogue order and the groups array
// keeps picker order; a group lists ids, which the reader resolves against the modules array.
nlohmann::json catalogueJson() {
  nlohmann::json modules = nlohmann::json::array();
  for (const ModuleMeta& meta : catalogueMetas()) modules.push_back(toJson(meta));
  nlohmann::json groups = nlohmann::json::array();
  for (const PickerGroup& g : pickerGroups()) {
    // nlohmann::json turns a braced list into an object only when each element is a pair starting
    // with a string. Adding an entry that is not such a pair would make the whole group an array.
    groups.push_back({{"id", g.id}, {"label", g.label}, {"labelEn", g.labelEn}, {"modules", g.modules}});
  }
  // The same pair rule makes this an object with two keys. The moves hand the finished arrays over
  // instead of copying every meta again.
  return {{"modules", std::move(modules)}, {"groups", std::move(groups)}};
}

}  // namespace tsy
