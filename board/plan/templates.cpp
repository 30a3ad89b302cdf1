/*
 * Holds the built-in paper templates and turns one of them, or a single module, into slots with
 * ready simulated specs. templatePlan copies a template's groups into the plan's conditions first
 * and then builds its slots, because slots bound to a cohort take the code and group data from
 * those conditions. Both entry points go through newSpec, which layers overrides on a module
 * preset and normalises the result. Seed and cohort codes are derived by hashing the caller's
 * entropy with a label, so the same arguments give the same plan.
 */
#include "board/plan/templates.h"

#include <algorithm>
#include <array>

#include "engine/catalogue/catalogue.h"
#include "engine/provenance/sha256.h"
#include "engine/random/seed_code.h"
#include "engine/schema/module_rules.h"

namespace tsy::board {

using nlohmann::json;

namespace {

// Style overrides shared by several templates; newSpec lays them over the preset's style. They are
// constructed during static initialisation, so paperTemplates() should not be called first from
// another source file's static initialiser.
const json kBars = {{"panels", "bars"}};
const json kNoPlate = {{"showPlate", false}};
const json kNoCurve = {{"showCurve", false}};

// Takes the module and preset between the titles and the hints, while TemplateSlot stores them
// after the hints. All six are strings, so a swapped pair would still compile and put a hint where
// a module id belongs.
TemplateSlot slot(std::string title, std::string titleEn, std::string module, std::string preset, std::string hint,
                  std::string hintEn, json style = json::object(), int span = 1) {
  return TemplateSlot{std::move(title), std::move(titleEn), std::move(hint), std::move(hintEn),
                      std::move(module), std::move(preset), std::move(style), span};
}

// The data must already satisfy the plan's limits where templatePlan does not enforce them: at
// most 16 slots, titles within 40 units and hints within 120, or a later normalizePlan would cut
// them. Ids start with a capital letter because slot ids are derived from it. The first group of
// each template has effect 1, since normalizeConditions sets that value anyway, and the other
// effects lie within 0.05 to 20.
std::vector<PaperTemplate> makeTemplates() {
  return {
      {"A", "A 细胞机制", "A Cell mechanism",
       "表达差异 → 敲低 / 过表达验证 → 增殖、迁移、凋亡表型 → 上下游机制",
       "Expression difference → knockdown / overexpression check → proliferation, migration and apoptosis "
       "phenotypes → upstream and downstream mechanism",
       3,
       {{"对照", "Control", 1}, {"敲低", "Knockdown", 0.3}, {"过表达", "Overexpression", 2.4}},
       {slot("表达差异（qPCR）", "Expression difference (qPCR)", "qpcr", "default", "目标基因在各组的 mRNA 水平",
             "mRNA level of the target gene in each group", kBars),
        slot("蛋白水平（WB）", "Protein level (WB)", "wb", "knockdown", "敲低与过表达后目标蛋白的条带与灰度",
             "Target protein bands and densitometry after knockdown and overexpression"),
        slot("增殖曲线（CCK-8）", "Proliferation curve (CCK-8)", "dose", "growth", "连续数天的细胞活力读数",
             "Cell viability read over several days", kNoPlate),
        slot("克隆形成", "Colony formation", "colony", "default", "长期增殖能力：每孔克隆数",
             "Long-term proliferation: colonies per well"),
        slot("划痕愈合", "Wound healing", "scratch", "default", "各时间点的划痕闭合比例",
             "Wound closure at each time point"),
        slot("Transwell", "Transwell", "transwell", "default", "穿过小室膜的迁移或侵袭细胞数",
             "Cells migrating or invading through the membrane"),
        slot("EdU 掺入", "EdU incorporation", "immunofluorescence", "edu", "EdU 阳性细胞比例，反映 DNA 合成",
             "Share of EdU-positive cells, a measure of DNA synthesis"),
        slot("凋亡（流式）", "Apoptosis (flow cytometry)", "flow", "apoptosis", "Annexin V / PI 双染的凋亡比例",
             "Apoptotic fractions by Annexin V / PI staining"),
        slot("相互作用（Co-IP）", "Interaction (Co-IP)", "wb", "coip", "免疫共沉淀验证两种蛋白的结合",
             "Co-immunoprecipitation showing that two proteins bind"),
        slot("双荧光素酶", "Dual luciferase", "plate", "luc", "启动子或 3′UTR 的报告活性",
             "Reporter activity of a promoter or 3′UTR", kNoCurve),
        slot("亚细胞定位（IF）", "Subcellular localisation (IF)", "immunofluorescence", "default",
             "目标蛋白在细胞内的位置", "Where the target protein sits in the cell")}},
      {"B", "B 药物药效与机制", "B Drug efficacy and mechanism", "剂量反应 → 表型 → 靶点与通路 → 体内药效 → 安全性",
       "Dose response → phenotype → target and pathway → efficacy in vivo → safety", 3,
       {{"溶剂", "Vehicle", 1}, {"低剂量", "Low dose", 0.6}, {"高剂量", "High dose", 0.25}},
       {slot("IC50 曲线", "IC50 curve", "dose", "default", "药物浓度与细胞活力的剂量反应曲线",
             "Dose–response curve of cell viability against drug concentration", kNoPlate),
        slot("敏感株与耐药株", "Sensitive and resistant lines", "dose", "resistant", "敏感株与耐药株之间的 IC50 偏移",
             "IC50 shift between the sensitive and the resistant line", kNoPlate),
        slot("WB 剂量梯度", "WB dose series", "wb", "dose", "通路蛋白随药物剂量的变化",
             "Pathway proteins across the dose series"),
        slot("凋亡（流式）", "Apoptosis (flow cytometry)", "flow", "apoptosis", "给药后的凋亡比例",
             "Apoptotic fractions after treatment"),
        slot("肿瘤生长曲线", "Tumour growth curve", "longitudinal", "tumour", "移植瘤体积随时间的变化",
             "Xenograft volume over time"),
        slot("体重曲线", "Body weight curve", "longitudinal", "weight", "给药期间的体重，提示毒性",
             "Body weight during dosing, a sign of toxicity"),
        slot("H&E", "H&E", "histology", "he-tumour", "肿瘤组织形态与坏死", "Tumour morphology and necrosis")}},
      {"C", "C 肿瘤体内研究", "C Tumour study in vivo", "成瘤 → 生长与转移 → 离体瘤重 → 组织学验证 → 生存",
       "Tumour take → growth and metastasis → excised tumour weight → histology → survival", 2,
       {{"对照", "Control", 1}, {"治疗", "Treated", 0.45}},
       {slot("活体成像", "In-vivo imaging", "ivis", "default", "荧光素酶信号显示的肿瘤负荷",
             "Tumour burden from the luciferase signal", json::object(), 2),
        slot("瘤体积", "Tumour volume", "longitudinal", "tumour", "各组肿瘤体积的生长曲线",
             "Tumour volume growth curves by group"),
        slot("离体瘤体照", "Excised tumours", "exvivo", "default", "终点剥离的肿瘤照片与瘤重",
             "Tumours excised at the end point, with their weights"),
        slot("IHC", "IHC", "histology", "ihc-nuclear-high", "增殖标志物的细胞核阳性染色",
             "Nuclear staining of a proliferation marker"),
        slot("IHC 评分", "IHC score", "stats", "default", "各组 IHC 阳性评分的比较",
             "IHC positivity scores compared across groups"),
        slot("生存曲线", "Survival curve", "survival", "two", "各组小鼠的 Kaplan–Meier 生存",
             "Kaplan–Meier survival of the mice by group")}},
      {"D", "D 非编码 RNA 与 RNA 修饰", "D Non-coding RNA and RNA modification",
       "筛选 → 定位 → 结合验证 → 稳定性调控 → 功能",
       "Screening → localisation → binding → stability control → function", 3,
       {{"siNC", "siNC", 1}, {"si-X", "si-X", 0.35}},
       {slot("表达与敲低（qPCR）", "Expression and knockdown (qPCR)", "qpcr", "multi", "候选 RNA 的表达与敲低效率",
             "Expression of the candidate RNA and the knockdown efficiency", kBars),
        slot("核质分离（WB）", "Nuclear–cytoplasmic fractions (WB)", "wb", "fraction", "核、质组分的纯度对照",
             "Purity controls of the nuclear and cytoplasmic fractions"),
        slot("FISH 定位", "FISH localisation", "immunofluorescence", "fish", "RNA 位于细胞核还是胞质",
             "Whether the RNA lies in the nucleus or the cytoplasm"),
        slot("RIP / MeRIP-qPCR", "RIP / MeRIP-qPCR", "qpcr", "input", "抗体富集的 RNA 占 Input 的百分比",
             "RNA pulled down by the antibody as a percentage of input", kBars),
        slot("双荧光素酶（野生 / 突变）", "Dual luciferase (wild type / mutant)", "plate", "luc",
             "结合位点突变前后的报告活性", "Reporter activity with the binding site intact or mutated", kNoCurve),
        slot("放线菌素 D 衰减", "Actinomycin D decay", "qpcr", "decay", "转录阻断后 mRNA 的剩余比例",
             "mRNA remaining after transcription is blocked", kBars)}},
      {"E", "E 免疫与炎症", "E Immunity and inflammation", "分群 → 活化与细胞因子 → 功能",
       "Subsets → activation and cytokines → function", 2,
       {{"对照", "Control", 1}, {"模型", "Model", 4.2}, {"给药", "Treated", 1.9}},
       {slot("免疫分群（流式）", "Immune subsets (flow cytometry)", "flow", "immune", "CD4 / CD8 等淋巴细胞亚群的比例",
             "Shares of lymphocyte subsets such as CD4 and CD8 T cells", json::object(), 2),
        slot("细胞因子（ELISA）", "Cytokines (ELISA)", "plate", "default", "上清或血清中的细胞因子浓度",
             "Cytokine concentration in supernatant or serum"),
        slot("炎症基因（qPCR）", "Inflammatory genes (qPCR)", "qpcr", "multi", "炎症相关基因的 mRNA 水平",
             "mRNA levels of inflammation genes", kBars),
        slot("组织切片", "Tissue sections", "histology", "he-loose", "炎症浸润与组织损伤",
             "Inflammatory infiltration and tissue damage")}},
      {"F", "F 代谢与线粒体", "F Metabolism and mitochondria", "能量表型 → 代谢物 → 线粒体功能 → 缺氧应答",
       "Energy phenotype → metabolites → mitochondrial function → hypoxia response", 3,
       {{"对照", "Control", 1}, {"处理", "Treated", 0.6}},
       {slot("线粒体压力测试", "Mito stress test", "seahorse", "default", "OCR 反映的基础呼吸与最大呼吸",
             "Basal and maximal respiration from the OCR", json::object(), 2),
        slot("糖酵解压力测试", "Glycolysis stress test", "seahorse", "glyco", "ECAR 反映的糖酵解与糖酵解储备",
             "Glycolysis and glycolytic reserve from the ECAR"),
        slot("乳酸 / 葡萄糖", "Lactate / glucose", "stats", "default", "培养上清中的乳酸生成与葡萄糖消耗",
             "Lactate produced and glucose consumed in the medium"),
        slot("ROS", "ROS", "immunofluorescence", "ros", "细胞内活性氧的荧光强度",
             "Fluorescence of intracellular reactive oxygen species"),
        slot("线粒体膜电位（JC-1）", "Mitochondrial membrane potential (JC-1)", "immunofluorescence", "jc1",
             "JC-1 红绿荧光的比值", "Red-to-green fluorescence ratio of JC-1"),
        slot("HIF-1α", "HIF-1α", "immunofluorescence", "hif1a", "缺氧时 HIF-1α 在细胞核内的积累",
             "Nuclear accumulation of HIF-1α under hypoxia")}},
      {"G", "G 组学加验证", "G Omics with validation", "差异筛选 → 富集 → 候选验证",
       "Differential screen → enrichment → candidate validation", 2,
       {{"对照", "Control", 1}, {"处理", "Treated", 2.6}},
       {slot("组学总览", "Omics overview", "omics", "default", "差异基因的火山图与热图",
             "Volcano plot and heat map of the differential genes", json::object(), 2),
        slot("候选基因验证（qPCR）", "Candidate genes (qPCR)", "qpcr", "multi", "挑选出的差异基因在各组的表达",
             "Expression of the chosen genes in each group", kBars),
        slot("蛋白验证（WB）", "Protein check (WB)", "wb", "default", "候选基因的蛋白水平",
             "Protein level of the candidate genes")}},
  };
}

// A module with a meta of its own has schemas; the catalogue's stand-in for the others has none,
// and normalising against it would drop every value.
bool hasSchemas(const ModuleMeta& meta) {
  return !meta.paramSchema.groups.empty() || !meta.styleSchema.groups.empty();
}

// An unknown id falls back to the module's first preset, so the list must not be empty: front() on
// an empty vector is undefined. The reference points into meta and lives only as long as it does.
const Preset& presetOf(const ModuleMeta& meta, std::string_view id) {
  for (const Preset& p : meta.presets) {
    if (p.id == id) return p;
  }
  return meta.presets.front();
}

// Keys in over win, and the merge is shallow: a nested object or array in over replaces the one in
// base completely. A base that is not an object counts as empty.
json merged(const json& base, const json& over) {
  json out = base.is_object() ? base : json::object();
  if (over.is_object()) out.update(over);
  return out;
}

json newSpec(const ModuleMeta& meta, std::string_view presetId, const std::string& seedCode, const json& params,
             const json& style) {
  const Preset& preset = presetOf(meta, presetId);
  // Overrides go on before normalisation, so the module's rules see the final combination and can
  // adjust values that depend on each other. Normalising the preset alone would leave the
  // overrides unchecked.
  json p = merged(preset.params, params);
  json s = merged(preset.style, style);
  if (hasSchemas(meta)) {
    SpecValues v = normalizeSpecValues(meta.paramSchema, meta.styleSchema, meta.rules, seedCode, p, s, nullptr);
    p = std::move(v.params);
    s = std::move(v.style);
  }
  // The purpose and tag are the same for each new spec and do not follow the plan's own settings.
  return {{"moduleId", meta.id},
          {"seedCode", seedCode},
          {"params", std::move(p)},
          {"style", std::move(s)},
          {"purpose", "layout"},
          {"tag", {{"style", "corner"}, {"corner", "tr"}, {"tone", "dark"}}}};
}

// 16 bits from the entropy and a label, for a new seed or cohort code.
std::uint16_t drawnBits(std::string_view entropyHex, const std::string& label) {
  // The label separates draws made from one entropy string, such as cohort and slot/0. The first
  // digest byte becomes the high one, so bytes 0x12 and 0x34 give 0x1234. Two labels can still
  // draw the same 16 bits, so the result is not guaranteed to be unique.
  std::string text(entropyHex);
  text += '|';
  text += label;
  const Sha256::Digest d = Sha256::of(text);
  return static_cast<std::uint16_t>((d[0] << 8) | d[1]);
}

// Normalising an empty object fills in the default pair of groups, 对照 and 处理, both with effect 1,
// so even a blank plan has usable conditions. Fields not set here keep the defaults of Plan, such
// as two columns.
Plan blankPlan(std::string_view lang) {
  Plan plan;
  plan.name = "未命名图版";
  plan.purpose = "layout";
  plan.lang = lang == "en" ? "en" : "zh";
  plan.conditions = normalizeConditions(json::object());
  return plan;
}

}  // namespace

const std::vector<PaperTemplate>& paperTemplates() {
  // Built on the first call and kept until the program ends, so the pointers findPaperTemplate
  // returns into this vector stay valid for callers to hold.
  static const std::vector<PaperTemplate> templates = makeTemplates();
  return templates;
}

// The match is exact and case-sensitive, so c does not find template C; the result is null when
// nothing matches.
const PaperTemplate* findPaperTemplate(std::string_view id) {
  for (const PaperTemplate& t : paperTemplates()) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// Decides which specs receive a cohortCode parameter, both in templatePlan and in moduleSlotSpec.
// In template C that is five of the six slots, as its stats slot is not bound to the animals.
bool isCohortBoundModule(std::string_view moduleId) {
  static constexpr std::array<std::string_view, 5> kModules = {"ivis", "longitudinal", "exvivo", "histology",
                                                               "survival"};
  return std::find(kModules.begin(), kModules.end(), moduleId) != kModules.end();
}

Plan templatePlan(std::string_view id, std::string_view lang, int year, std::string_view entropyHex) {
  Plan plan = blankPlan(lang);
  const PaperTemplate* t = findPaperTemplate(id);
  // An unknown id is not an error: the caller gets the blank plan, with no slots and an empty
  // template id.
  if (t == nullptr) return plan;
  const bool en = plan.lang == "en";
  // Keeps the year at four digits for the codes built below; 26 becomes 1000.
  year = std::clamp(year, 1000, 9999);

  plan.name = en ? t->labelEn + " board" : t->label + " 图版";
  plan.templateId = t->id;
  plan.columns = t->columns;
  json names = json::array();
  json effects = json::array();
  for (const TemplateGroup& g : t->groups) {
    names.push_back(en ? g.nameEn : g.name);
    effects.push_back(g.effect);
  }
  json conditions = {{"groups", names}, {"effect", effects}};
  // Only these two templates get a cohort code, which their cohort-bound slots then share. The
  // slot loop relies on the same flag before it reads the code.
  const bool inVivo = t->id == "B" || t->id == "C";
  if (inVivo) conditions["cohortCode"] = newSeedCode("CH", year, drawnBits(entropyHex, "cohort"));
  // Slots below read names and effects from the normalised conditions, not from the template, so
  // that both agree. The cohort code also has to survive this call, because the loop dereferences
  // it without a check; a change to its format must stay acceptable to normalizeCohortCode.
  plan.conditions = normalizeConditions(conditions);

  for (std::size_t i = 0; i < t->slots.size(); ++i) {
    const TemplateSlot& entry = t->slots[i];
    Slot s;
    // The template's letter in lower case plus a number from 1, so the first slot of C is c1. Ids
    // are unique without uniqueId because the index differs for each slot.
    s.id = std::string(1, static_cast<char>(t->id[0] - 'A' + 'a')) + std::to_string(i + 1);
    s.title = en ? entry.titleEn : entry.title;
    s.hint = en ? entry.hintEn : entry.hint;
    // A slot can't be wider than the board, so a span of 2 would shrink to 1 in a plan with one
    // column.
    s.span = std::min(plan.columns, entry.span);
    const ModuleMeta* meta = findModuleMeta(entry.module);
    // If the catalogue does not know the module, the slot is still added with its title and hint
    // but stays empty, so the numbering and layout of the others do not shift.
    if (meta != nullptr) {
      json params = json::object();
      if (inVivo && isCohortBoundModule(entry.module)) {
        params["cohortCode"] = *plan.conditions.cohortCode;
        // Histology specs also take the group count, names and effects at creation. For template C
        // in Chinese that is 2 groups, 对照 and 治疗, with effects 1 and 0.45. These override the
        // preset's own values in newSpec.
        if (entry.module == "histology") {
          params["groups"] = plan.conditions.groups.size();
          params["groupNames"] = plan.conditions.groups;
          params["groupEffects"] = plan.conditions.effect;
        }
      }
      // The slot index goes into the label so that slots with the same module hash different text;
      // template B, for example, has two dose slots, which would otherwise always share one seed.
      const std::string seed = newSeedCode(meta->seedPrefix, year, drawnBits(entropyHex, "slot/" + std::to_string(i)));
      s.content.kind = SlotKind::sim;
      s.content.spec = newSpec(*meta, entry.preset, seed, params, entry.style);
    }
    plan.slots.push_back(std::move(s));
  }
  return plan;
}

std::optional<json> moduleSlotSpec(std::string_view moduleId, std::string_view seedCode,
                                   const std::optional<std::string>& cohortCode) {
  const ModuleMeta* meta = findModuleMeta(moduleId);
  if (meta == nullptr) return std::nullopt;
  json params = json::object();
  // A code that cannot be normalised is treated like a missing one, so the spec is still created,
  // just without a cohort.
  const std::optional<std::string> code = cohortCode ? normalizeCohortCode(*cohortCode) : std::nullopt;
  if (code && isCohortBoundModule(moduleId)) params["cohortCode"] = *code;
  const std::optional<std::string> seed = normalizeSeedCode(seedCode);
  // Uses the module's first preset. A seed code that normalizeSeedCode refuses is passed on as
  // given, so this function returns nothing only for an unknown module.
  return newSpec(*meta, meta->presets.front().id, seed ? *seed : std::string(seedCode), params, json::object());
}

json templatesJson() {
  json out = json::array();
  for (const PaperTemplate& t : paperTemplates()) {
    // A summary for choosing a template: slots is the number of slots, not their contents, and the
    // groups are left out. The full plan comes from templatePlan.
    out.push_back({{"id", t.id},
                   {"label", t.label},
                   {"labelEn", t.labelEn},
                   {"story", t.story},
                   {"storyEn", t.storyEn},
                   {"columns", t.columns},
                   {"slots", t.slots.size()}});
  }
  return out;
}

}  // namespace tsy::board
