// The page's copy of the shared rules: seed codes, the generator, SHA-256, canonical text,
// check codes, number text and dmath, exported from the engine's own C++ (see core_api.js).
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/plan/design_links.h"
#include "board/plan/plan.h"
#include "board/plan/templates.h"
#include "engine/base/failure.h"
#include "engine/catalogue/catalogue.h"
#include "engine/provenance/canonical_text.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/marks.h"
#include "engine/provenance/sha256.h"
#include "engine/random/dmath.h"
#include "engine/random/random_generator.h"
#include "engine/random/seed_code.h"
#include "engine/schema/module_rules.h"
#include "engine/schema/normalize.h"
#include "engine/text/number_text.h"
#include "measured/analysis/processing_step.h"
#include "modules/stats/rules.h"

using emscripten::val;

namespace {

// An empty result crosses as JavaScript null, so the page can tell a rejected code from a
// normalized one without catching an exception.
val normalizeSeedCodeJs(const std::string& text) {
  const auto code = tsy::normalizeSeedCode(text);
  return code ? val(*code) : val::null();
}

// The JavaScript array is first copied into a vector inside WebAssembly memory. The span only
// views that vector, which therefore has to stay a named local until the hash is done.
std::string sha256OfBytes(const val& bytes) {
  const auto data = emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
  return tsy::sha256Hex(std::span<const std::uint8_t>(data));
}

// Parses the page's JSON.stringify output, which already drops undefined entries.
val canonicalTextOfJson(const std::string& json) {
  // The last argument turns exceptions off, so malformed text gives a discarded value instead of a
  // throw. That value must be tested before anything else uses it.
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded()) return val::null();
  return val(tsy::canonicalText(parsed));
}

// A measured processing step in its normal form (JSON text), or null when it is no valid step.
val normalizeMeasuredStepJs(const std::string& json) {
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded()) return val::null();
  // There are two ways to null here: text that does not parse, and JSON that parses but that
  // normalizeStep rejects.
  const auto step = tsy::measured::normalizeStep(parsed);
  return step ? val(tsy::measured::toJson(*step).dump()) : val::null();
}

// The label the step list, the record table and the operation log give a step; null when invalid.
val measuredStepLabelJs(const std::string& json) {
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded()) return val::null();
  // The label is made from the normalized step, never from the raw input, so two inputs with the
  // same normal form get the same label.
  const auto step = tsy::measured::normalizeStep(parsed);
  return step ? val(tsy::measured::stepLabel(*step)) : val::null();
}

// A generator on the heap, addressed from JavaScript by its pointer; core_api.js frees it.
std::uintptr_t newGenerator(const std::string& seedCode, const std::string& moduleId, const std::string& algoVersion,
                            const val& names) {
  std::vector<std::string> joined;
  // names is read like an array, by its length and then by index; their order is kept in joined.
  const auto count = names["length"].as<unsigned>();
  for (unsigned i = 0; i < count; ++i) {
    const val name = names[i];
    // A number is turned into text by numberText, the same conversion that draws in
    // core_vectors.cpp applies. Both must stay alike, or the two builds would name different
    // streams for the same case.
    joined.push_back(name.isNumber() ? tsy::numberText(name.as<double>()) : name.as<std::string>());
  }
  const tsy::RandomStream stream(seedCode, moduleId, algoVersion);
  // The generator has to outlive this call, so it goes on the heap and only its address is
  // returned. From here the caller owns it, until tsy_generator_free.
  return reinterpret_cast<std::uintptr_t>(new tsy::RandomGenerator(stream.stream(std::span<const std::string>(joined))));
}

// Seeds a generator straight from 32 bytes written as hex, without a seed code, module, version or
// stream names. The handle has the same ownership as one from newGenerator.
std::uintptr_t generatorFromDigestHex(const std::string& hex) {
  std::uint8_t seed[32] = {};
  // Both digits of a pair must be present, so an odd last digit is ignored, and so is everything
  // after 64 digits. Bytes that are not reached stay zero: "ff0a1" sets seed[0] to 255 and seed[1]
  // to 10, then stops because 5 < 5 is false.
  for (std::size_t i = 0; i < 32 && 2 * i + 1 < hex.size(); ++i) {
    seed[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  }
  return reinterpret_cast<std::uintptr_t>(new tsy::RandomGenerator(seed));
}

// Turns a handle back into the object it addresses. The handle must come from newGenerator or
// generatorFromDigestHex and must not have been freed yet.
tsy::RandomGenerator& gen(std::uintptr_t handle) { return *reinterpret_cast<tsy::RandomGenerator*>(handle); }

// A schema ({groups}) or a plain list of fields, as the page holds them.
std::vector<tsy::Field> fieldsOf(const nlohmann::json& schemaOrFields) {
  std::vector<tsy::Field> fields;
  if (schemaOrFields.is_array()) {
    for (const auto& f : schemaOrFields) fields.push_back(tsy::fieldFromJson(f));
  } else {
    // The groups are flattened in their order and the group boundaries are dropped, because the
    // record functions take one list of fields.
    for (const auto& group : tsy::schemaFromJson(schemaOrFields).groups) {
      for (const auto& f : group.fields) fields.push_back(f);
    }
  }
  return fields;
}

// The pointers lead into the caller's vector, so that vector must stay alive and unchanged while
// they are in use. This is why the callers keep their fields in a named local instead of passing
// the result of fieldsOf directly.
std::vector<const tsy::Field*> pointersTo(const std::vector<tsy::Field>& fields) {
  std::vector<const tsy::Field*> out;
  for (const auto& f : fields) out.push_back(&f);
  return out;
}

// Malformed text becomes JSON null, so callers cannot tell it from the literal text "null". Each
// function that uses this helper hands that null on to the rules as ordinary input.
nlohmann::json parseOrNull(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::string normalizeRecordJson(const std::string& schema, const std::string& input, const std::string& context) {
  const std::vector<tsy::Field> fields = fieldsOf(parseOrNull(schema));
  const tsy::NormalizedRecord r = tsy::normalizeRecord(pointersTo(fields), parseOrNull(input), parseOrNull(context));
  // Starting from an explicit array makes a record without issues dump as [], where a default json
  // value would dump as null.
  nlohmann::json issues = nlohmann::json::array();
  for (const auto& i : r.issues) {
    issues.push_back({{"key", i.key}, {"message", i.message}, {"template", i.templateText}, {"args", i.args}});
  }
  return nlohmann::json{{"values", r.values}, {"issues", issues}}.dump();
}

// The edit rules that go with a meta the page holds: those of the catalogued module of its id.
const tsy::ModuleRules* rulesOf(const nlohmann::json& meta) {
  // value() throws on anything but an object, so a meta of another type is treated as one without
  // an id.
  const nlohmann::json id = meta.is_object() ? meta.value("id", nlohmann::json()) : nlohmann::json();
  const tsy::ModuleMeta* known = id.is_string() ? tsy::findModuleMeta(id.get<std::string>()) : nullptr;
  // A null result has two meanings, an id that is not in the catalogue or a module without rules,
  // and normalizeSpecValues receives null for both.
  return known != nullptr ? known->rules : nullptr;
}

std::string normalizeSpecValuesJson(const std::string& meta, const std::string& seedCode, const std::string& params,
                                    const std::string& style, const std::string& previous) {
  // The meta text must hold a JSON object, since the value() calls below throw on other types. A
  // schema missing from it is replaced by an empty object.
  const nlohmann::json m = parseOrNull(meta);
  // The text "null" stands for having no previous values and is passed on as a null pointer.
  // Otherwise the pointer leads to this local and is good only during the call.
  const nlohmann::json prev = parseOrNull(previous);
  const tsy::SpecValues v = tsy::normalizeSpecValues(
      tsy::schemaFromJson(m.value("paramSchema", nlohmann::json::object())),
      tsy::schemaFromJson(m.value("styleSchema", nlohmann::json::object())), rulesOf(m), seedCode, parseOrNull(params),
      parseOrNull(style), prev.is_null() ? nullptr : &prev);
  return nlohmann::json{{"params", v.params}, {"style", v.style}, {"notes", v.notes}}.dump();
}

// The module's own clearing transform of a parameter record; null when the module has none.
std::string clearParamsJson(const std::string& moduleId, const std::string& params) {
  const tsy::ModuleMeta* meta = tsy::findModuleMeta(moduleId);
  // This is the JSON text "null", not a JavaScript null, so the page can parse the result the same
  // way in both cases.
  if (meta == nullptr || !meta->clear) return "null";
  return meta->clear(parseOrNull(params)).dump();
}

// The field description is parsed again on each call, so nothing about a field is remembered
// between calls.
double snapJson(const std::string& field, double x) { return tsy::snap(tsy::fieldFromJson(parseOrNull(field)), x); }

std::string randomizeRecordJson(const std::string& fieldsJson, const std::string& values, std::uintptr_t generator) {
  const std::vector<tsy::Field> fields = fieldsOf(parseOrNull(fieldsJson));
  // The handle remains the page's property: this call uses the generator but does not free it.
  return tsy::randomizeRecord(pointersTo(fields), parseOrNull(values), gen(generator)).dump();
}

// The statistical chart's other rule hooks (normalize runs inside normalizeSpecValues).
const tsy::ModuleRules& statsRules() { return tsy::statchart::statsRules(); }

std::string statsApplyEditJson(const std::string& params, const std::string& edit) {
  const tsy::EditOutcome out = statsRules().applyEdit(parseOrNull(params), parseOrNull(edit));
  // An error takes precedence, and the answer then carries no params key. The page can therefore
  // decide by looking for "error" alone.
  if (out.error) return nlohmann::json{{"error", *out.error}}.dump();
  // An outcome with neither an error nor params is reported as {"params": null}.
  return nlohmann::json{{"params", out.params.value_or(nlohmann::json())}}.dump();
}

std::string statsDescribeChangeJson(const std::string& before, const std::string& after) {
  // As with the issues list, an explicit array makes "no changes" come out as [] and not as null.
  nlohmann::json out = nlohmann::json::array();
  for (const tsy::ChangeRecord& r : statsRules().describeChange(parseOrNull(before), parseOrNull(after))) {
    out.push_back({{"key", r.key}, {"text", r.text}});
  }
  return out.dump();
}

std::string statsLimitsJson(const std::string& params, const std::string& style, const std::string& seedCode) {
  // The state is filled by position, so the order params, style, seed code has to match the
  // members of SpecState.
  return statsRules().limits(tsy::SpecState{parseOrNull(params), parseOrNull(style), seedCode}).dump();
}

std::string statsRandomizeJson(const std::string& params, std::uintptr_t generator) {
  tsy::RandomGenerator& g = gen(generator);
  // The rule sees only a source of uniform numbers. The lambda captures by reference, so each
  // number it takes advances the page's own generator, and later draws on that handle continue
  // after it. A capture by copy would make them repeat the same numbers.
  return statsRules().randomize(parseOrNull(params), [&g] { return g.uniform(); }).dump();
}

// The figure board's plan rules; plans, conditions and specs travel as JSON text.
std::string boardNormalizePlanJson(const std::string& plan) {
  // The plan goes from text to JSON to a normalized plan and back to text, so the page gets the
  // engine's form even for a plan that it wrote itself.
  return tsy::board::toJson(tsy::board::normalizePlan(parseOrNull(plan))).dump();
}

std::string boardNormalizeConditionsJson(const std::string& conditions) {
  return tsy::board::toJson(tsy::board::normalizeConditions(parseOrNull(conditions))).dump();
}

std::string boardTemplatePlanJson(const std::string& id, const std::string& lang, int year, const std::string& entropy) {
  // The year and the entropy come from the caller; this wrapper reads neither a clock nor a random
  // source of its own.
  return tsy::board::toJson(tsy::board::templatePlan(id, lang, year, entropy)).dump();
}

// null when the catalogue lacks the module.
std::string boardModuleSlotSpecJson(const std::string& moduleId, const std::string& seedCode, const val& cohortCode) {
  // The code is taken as a raw val because it may be absent. Only a JavaScript string counts as a
  // code; null, undefined or a number gives nullopt.
  const std::optional<std::string> code =
      cohortCode.isString() ? std::optional<std::string>(cohortCode.as<std::string>()) : std::nullopt;
  const auto spec = tsy::board::moduleSlotSpec(moduleId, seedCode, code);
  return spec ? spec->dump() : "null";
}

std::string boardLinkDesignJson(const std::string& plan) {
  // The plan is normalized before linking, so the page may send one that it has just edited. The
  // plan in the answer is the linked one, which the page has to take over together with the
  // report.
  const tsy::board::LinkOutcome out = tsy::board::linkDesign(tsy::board::normalizePlan(parseOrNull(plan)));
  nlohmann::json report = nlohmann::json::array();
  for (const auto& entry : out.report) report.push_back(tsy::board::toJson(entry));
  return nlohmann::json{{"plan", tsy::board::toJson(out.plan)}, {"report", std::move(report)}}.dump();
}

// Follows the same contract as normalizeSeedCodeJs: a string when the code is accepted, null when
// it is not.
val normalizeCohortCodeJs(const std::string& text) {
  const auto code = tsy::board::normalizeCohortCode(text);
  return code ? val(*code) : val::null();
}

// Embind passes C++ exceptions as opaque numbers; the page needs the message.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    // throw_ raises the error on the JavaScript side, and control does not come back here. The
    // message is copied into a std::string, which embind turns into a JavaScript string.
    val::global("Error").new_(std::string(e.what())).throw_();
  }
  // Not reached after throw_; it only gives this path a return value. The result type of f must
  // therefore be default-constructible.
  return decltype(f())();
}

}  // namespace

extern "C" {

// Ends the ownership that began with newGenerator or generatorFromDigestHex. The handle must not
// be used or freed again afterwards.
EMSCRIPTEN_KEEPALIVE void tsy_generator_free(std::uintptr_t h) { delete &gen(h); }
// A JavaScript number cannot hold every 64-bit integer exactly, so the value is split: the high
// half is returned and the low half is written through the pointer. For 0x0000000100000002 the
// result is 1 and *low is 2. The caller provides four aligned bytes in WebAssembly memory for low.
EMSCRIPTEN_KEEPALIVE std::uint32_t tsy_next_hi(std::uintptr_t h, std::uint32_t* low) {
  const std::uint64_t v = gen(h).nextU64();
  *low = static_cast<std::uint32_t>(v);
  return static_cast<std::uint32_t>(v >> 32);
}
// A raw WebAssembly export hands a 32-bit result to JavaScript as signed, so 0xFFFFFFFF arrives as
// -1 until the caller applies >>> 0. The same holds for tsy_next_hi.
EMSCRIPTEN_KEEPALIVE std::uint32_t tsy_u32(std::uintptr_t h) { return gen(h).u32(); }
EMSCRIPTEN_KEEPALIVE double tsy_uniform(std::uintptr_t h) { return gen(h).uniform(); }
EMSCRIPTEN_KEEPALIVE double tsy_quantile(std::uintptr_t h) { return gen(h).quantile(); }
EMSCRIPTEN_KEEPALIVE double tsy_range(std::uintptr_t h, double a, double b) { return gen(h).range(a, b); }
// The bound and the result both cross as doubles, which are exact for integers up to 2^53, so no
// BigInt is needed.
EMSCRIPTEN_KEEPALIVE double tsy_int(std::uintptr_t h, double n) { return static_cast<double>(gen(h).uniformInt(n)); }
EMSCRIPTEN_KEEPALIVE double tsy_normal(std::uintptr_t h, double mu, double sigma) { return gen(h).normal(mu, sigma); }
EMSCRIPTEN_KEEPALIVE double tsy_log_normal(std::uintptr_t h, double mu, double sigma) {
  return gen(h).logNormal(mu, sigma);
}
EMSCRIPTEN_KEEPALIVE double tsy_exponential(std::uintptr_t h, double rate) { return gen(h).exponential(rate); }
// out must point to room for n doubles in WebAssembly memory, which the caller provides. The
// values are written there in place, which saves one call per number.
EMSCRIPTEN_KEEPALIVE void tsy_fill_normal(std::uintptr_t h, double* out, std::uint32_t n, double mu, double sigma) {
  gen(h).fillNormal(std::span<double>(out, n), mu, sigma);
}
EMSCRIPTEN_KEEPALIVE void tsy_fill_uniform(std::uintptr_t h, double* out, std::uint32_t n) {
  gen(h).fillUniform(std::span<double>(out, n));
}
}

// Embind runs this block while the module initializes. The quoted names are what JavaScript calls,
// so they must not change on their own, while the C++ names may. The + before a lambda turns it
// into a plain function pointer, from which embind reads the signature.
EMSCRIPTEN_BINDINGS(tessaly_core) {
  tsy::dmath::requireLittleEndian();
  emscripten::function("normalizeSeedCode", &normalizeSeedCodeJs);
  emscripten::function("seedCodeFromBits", +[](const std::string& prefix, int year, unsigned bits) {
    // Only the low 16 bits of the number are kept, so 65537 gives the same code as 1.
    return tsy::newSeedCode(prefix, year, static_cast<std::uint16_t>(bits));
  });
  // Embind passes a JavaScript string as UTF-8 by default, so the digest is taken over the UTF-8
  // bytes and not over UTF-16 units.
  emscripten::function("sha256OfText", +[](const std::string& text) { return tsy::sha256Hex(text); });
  emscripten::function("sha256OfBytes", &sha256OfBytes);
  emscripten::function("canonicalTextOfJson", &canonicalTextOfJson);
  emscripten::function("normalizeMeasuredStepOfJson", &normalizeMeasuredStepJs);
  emscripten::function("measuredStepLabelOfJson", &measuredStepLabelJs);
  emscripten::function("codeFromText", +[](const std::string& text) { return tsy::codeFromText(text); });
  emscripten::function("checkCode", +[](const std::string& moduleId, const std::string& algoVersion,
                                        const std::string& seedCode, const std::string& paramsHash,
                                        const std::string& numericHash) {
    return tsy::checkCode(moduleId, algoVersion, seedCode, paramsHash, numericHash);
  });
  emscripten::function("sentinelSerial", +[]() { return std::string(tsy::marks::kSentinelSerial); });
  emscripten::function("numberText", +[](double x) { return tsy::numberText(x); });
  emscripten::function("fixedText", +[](double x, int digits) { return tsy::fixedText(x, digits); });
  emscripten::function("roundHalfUp", &tsy::roundHalfUp);
  // JavaScript leaves the exact results of Math.log, Math.exp and their like to each
  // implementation. Page code whose numbers must match the engine has to call these functions
  // instead.
  emscripten::function("dmathLog", +[](double x) { return tsy::dmath::log(x); });
  emscripten::function("dmathExp", +[](double x) { return tsy::dmath::exp(x); });
  emscripten::function("dmathPow", +[](double x, double y) { return tsy::dmath::pow(x, y); });
  emscripten::function("dmathSin", +[](double x) { return tsy::dmath::sin(x); });
  emscripten::function("dmathCos", +[](double x) { return tsy::dmath::cos(x); });
  emscripten::function("dmathNormalQuantile", +[](double p) { return tsy::dmath::normalQuantile(p); });
  emscripten::function("dmathLogGamma", +[](double x) { return tsy::dmath::logGamma(x); });
  emscripten::function("newGenerator", +[](const std::string& seed, const std::string& moduleId,
                                           const std::string& algoVersion, const val& names) {
    // Wrapped in guarded so that an exception while the stream is set up reaches the page as an
    // Error with its message.
    return guarded([&] { return newGenerator(seed, moduleId, algoVersion, names); });
  });
  emscripten::function("generatorFromDigestHex", &generatorFromDigestHex);
  emscripten::function("catalogueJson", +[] { return tsy::catalogueJson().dump(); });
  emscripten::function("normalizeRecordJson", &normalizeRecordJson);
  emscripten::function("normalizeSpecValuesJson", &normalizeSpecValuesJson);
  emscripten::function("clearParamsJson", &clearParamsJson);
  emscripten::function("snapJson", &snapJson);
  emscripten::function("randomizeRecordJson", &randomizeRecordJson);
  emscripten::function("gammaDraw", +[](std::uintptr_t h, double shape, double scale) {
    return guarded([&] { return gen(h).gamma(shape, scale); });
  });
  emscripten::function("poissonDraw", +[](std::uintptr_t h, double lambda) {
    // The count is returned as a double, like the result of tsy_int.
    return guarded([&] { return static_cast<double>(gen(h).poisson(lambda)); });
  });
  emscripten::function("statsApplyEditJson", &statsApplyEditJson);
  emscripten::function("statsDescribeChangeJson", &statsDescribeChangeJson);
  emscripten::function("statsRebaseJson", +[](const std::string& params) {
    return statsRules().rebase(parseOrNull(params)).dump();
  });
  emscripten::function("statsRandomizeJson", &statsRandomizeJson);
  emscripten::function("statsLimitsJson", &statsLimitsJson);
  emscripten::function("boardNormalizePlanJson", &boardNormalizePlanJson);
  emscripten::function("boardNormalizeConditionsJson", &boardNormalizeConditionsJson);
  emscripten::function("boardTemplatesJson", +[] { return tsy::board::templatesJson().dump(); });
  emscripten::function("boardTemplatePlanJson", &boardTemplatePlanJson);
  emscripten::function("boardModuleSlotSpecJson", &boardModuleSlotSpecJson);
  emscripten::function("boardLinkDesignJson", &boardLinkDesignJson);
  emscripten::function("boardLinkableCountJson", +[](const std::string& plan) {
    // Normalizes first, just as boardLinkDesignJson does, so that the count and the linking work
    // on the same form of the plan. The count is returned directly and not as JSON text.
    return tsy::board::linkableCount(tsy::board::normalizePlan(parseOrNull(plan)));
  });
  emscripten::function("normalizeCohortCode", &normalizeCohortCodeJs);
  emscripten::function("isCohortBoundModule", +[](const std::string& id) { return tsy::board::isCohortBoundModule(id); });
  emscripten::function("statsChartAvailabilityJson", +[](const std::string& params, const std::string& style) {
    return tsy::statchart::chartAvailability(parseOrNull(params), parseOrNull(style)).dump();
  });
}
