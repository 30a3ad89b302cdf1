/*
 * Builds the statistical chart's static description: the parameter form, the style form, the
 * presets and a link to the edit rules, all gathered by statsMeta. Field ids are the contract with
 * the rest of the module: designSpec and the presets use the same strings, so a rename has to
 * reach them too. Parameters decide the data, while style settings are handed to drawing and
 * tables and not to generation.
 */
#include "modules/stats/meta.h"

#include "engine/schema/test_choice.h"
#include "modules/stats/rules.h"

namespace tsy {

using nlohmann::json;

namespace {

// English names of the data kinds and their examples, in the order of the kind table.
constexpr const char* kKindEnglish[] = {
    "General continuous (differences, score changes)",
    "Positive continuous (concentration, volume, fluorescence intensity, relative expression)",
    "Percentage or bounded continuous (positive rate, closure rate, survival rate)",
    "Count (colonies, cells per field)",
    "Bounded score (pathology score 0–4)",
    "Compositional (cell-cycle phases, flow quadrants)",
};

// Matched by position to stats::allTestOptions() in styleSchema. A test added, removed or moved in
// that table needs the same change here, or later tests get the wrong English name.
constexpr const char* kTestEnglish[] = {
    "Automatic by design",  "Welch t test", "Student t test", "Mann–Whitney U test", "Paired t test",
    "Wilcoxon signed-rank test", "One-way ANOVA + pairwise t (Holm)", "Kruskal–Wallis + Dunn (Holm)", "No test",
};

// Fields are built as locals and enter the form through the group lists at the end, so a new field
// must be added there as well.
Schema paramSchema() {
  std::vector<FieldOption> kinds;
  std::size_t k = 0;
  for (const stats::DataKind& kind : stats::dataKinds()) {
    // The table's order also drives the index into kKindEnglish, so the table may not grow past
    // those six names without a new one.
    kinds.push_back({std::string(kind.id), std::string(kind.label) + "（" + std::string(kind.example) + "）", "",
                     kKindEnglish[k++]});
  }
  Field dataType = enumField("dataType", "数据类型", kinds, "positive").en("Data type").asFixed();
  // designSpec knows these option ids by name and turns others into auto, so a new shape must be
  // added there too. The choice acts in sample mode on continuous and positive data; elsewhere the
  // sampler uses auto.
  Field distShape = enumField("distShape", "分布形态",
                              {{"auto", "标准分布", "", "Standard"},
                               {"skewed", "右偏态分布", "", "Right-skewed"},
                               {"heavy", "重尾分布", "", "Heavy-tailed"},
                               {"bimodal", "双峰混合分布", "", "Bimodal mixture"}},
                              "auto")
                        .en("Distribution shape")
                        .asFixed();
  Field varName = textField("varName", "变量名", 30, "相对表达量").en("Variable name");
  Field unit = textField("unit", "单位", 16, "").en("Unit");
  Field decimals = integerField("decimals", "小数位", 0, 4, 2)
                       .en("Decimal places")
                       .asFixed()
                       .withHelp("表格显示与统计检验统一采用该精度。",
                                 "Tables and statistical tests all use this precision.");
  // The limits feed the value domain, the pin check and the latent map, so moving them can change
  // drawn values and drop pins that were valid before.
  Field lower = numberField("lower", "下限", -10000, 10000, 0.01, 0).en("Lower limit").withSlider(-100, 200).asFixed();
  Field upper = numberField("upper", "上限", -10000, 10000, 0.01, 100).en("Upper limit").withSlider(-100, 200).asFixed();

  // Exact acts on kinds whose exact flag is set; the others are sampled even when it is chosen. A
  // failed fit still yields values, with exactMissed set.
  Field mode = enumField("mode", "均值和离散度的含义",
                         {{"sample", "抽样（总体参数）", "", "Sampled (population parameters)"},
                          {"exact", "精确（样本恰好等于）", "", "Exact (the sample hits them)"}},
                         "sample")
                   .en("Meaning of mean and spread")
                   .asFixed()
                   .withHelp("抽样：设定值是总体参数，样本围绕它们波动；精确：样本的均值与标准差恰好等于设定值。",
                             "Sampled: the settings are population parameters and the sample varies around them; "
                             "exact: the sample's mean and standard deviation equal the settings.");
  // Counted from 1, up to the 16 groups the list below allows. designSpec clamps it to the groups
  // present: 5 with three groups becomes 3, stored as index 2.
  Field reference = integerField("reference", "对照组是第几组", 1, 16, 1).en("Position of the control group").asFixed();
  Field linked = booleanField("linked", "改对照均值时，其余组保持倍数", false)
                     .en("Other groups keep their ratio when the control mean changes")
                     .asFixed();
  // Correlated drawing needs this flag, exactly two groups and a type other than composition.
  Field paired = booleanField("paired", "配对设计", false)
                     .en("Paired design")
                     .asFixed()
                     .withHelp("同一批受试对象的两次配对测量。", "Two paired measurements of the same subjects.");
  // The cap of 0.95 leaves each group some noise of its own. At the default 0.7 the shared subject
  // term weighs sqrt(0.7), about 0.84, and the group's own term sqrt(0.3), about 0.55.
  Field correlation = numberField("correlation", "配对相关性", 0, 0.95, 0.01, 0.7).en("Pairing correlation").asFixed();
  Field seedLocked = booleanField("seedLocked", "锁定当前样本", false)
                         .en("Lock current sample")
                         .asFixed()
                         .withHelp("开启后点击重新随机不会改变当前样本。",
                                   "While on, drawing a new sample keeps the current one.");
  // partNames, partLocks and each group's parts refer to this field by its id. The sampler itself
  // counts components by the length of parts.
  Field componentCount = integerField("componentCount", "成分数", 2, 10, 3).en("Number of components").asFixed();
  Field partNames = textsField("partNames", "成分名称", "componentCount", 12, "").en("Component names");
  Field partLocks = tokensField("partLocks", "锁定成分", "componentCount",
                                {{"free", "不锁", "·", "Free"}, {"lock", "锁定份额", "锁", "Lock share"}}, "free")
                        .en("Lock components")
                        .asFixed();
  // Works on a log scale: at 0.06, a draw one standard deviation up multiplies a share by
  // exp(0.06), about 1.06, before the replicate is rescaled to 100. At 0 all replicates of a group
  // are equal.
  Field sigma = numberField("sigma", "重复之间的波动", 0, 0.6, 0.01, 0.06).en("Variation between replicates");

  // Indexes start at 0, so 9999 is the last point of the largest group. Lowering n below a pin's
  // index makes generation ignore that pin and add a note.
  Field pins = listField("pins", "固定的数据点", "固定点",
                         {integerField("i", "序号", 0, 9999, 0), numberField("v", "数值", -1e9, 1e9, 0.0001, 0),
                          booleanField("manual", "手动", false), booleanField("locked", "锁定", false),
                          numberField("was", "原值", -1e9, 1e9, 0.0001, 0)},
                         0, 10000, json::array())
                   .asHidden();
  // The data type decides which spread setting counts: cv for positive, dispersion for count, sd
  // for other sampled values. The hidden uid keys the group's random streams, so changing it
  // redraws the group, and two groups with one uid would draw the same noise. lockedSeed and
  // lockedRho let a locked group keep its draw when the seed or correlation changes. Parts need
  // not total 100 for sampling: three at the default 25 become about 33.3 each before noise.
  std::vector<Field> item = {
      textField("name", "名称", 24, "分组").en("Name"),
      integerField("n", "样本数", 1, 10000, 6)
          .en("Sample size")
          .withSlider(2, 50)
          .asFixed()
          .withPresets({{6, "6"}, {12, "12"}, {30, "30"}, {100, "100"}, {500, "500"}, {2000, "2000"}, {10000, "10000"}}),
      numberField("mean", "均值", -1000000, 1000000, 0.0001, 1).en("Mean"),
      numberField("sd", "标准差", 0, 1000000, 0.0001, 0.15).en("Standard deviation"),
      numberField("cv", "变异系数", 0, 300, 0.1, 15).en("Coefficient of variation").withUnit("%"),
      numberField("dispersion", "离散度（方差 ÷ 均值）", 1, 100, 0.05, 1.5).en("Dispersion (variance ÷ mean)"),
      vectorField("parts", "各成分份额", "componentCount", 0, 100, 0.1, 25)
          .en("Component shares")
          .withHelp("改一项时其余未锁成分按比例增减，总和恒为 100。",
                    "Changing one share rescales the other unlocked ones; the total stays 100."),
      booleanField("locked", "锁定整组", false)
          .en("Lock whole group")
          .asFixed()
          .withHelp("锁定后该组数值固定不变。", "A locked group keeps its values."),
      booleanField("lockMean", "锁定均值", false).en("Lock mean").asFixed(),
      booleanField("lockSpread", "锁定离散度", false).en("Lock spread").asFixed(),
      textField("uid", "内部标识", 8, "").asHidden(),
      textField("lockedSeed", "锁定时的种子", 24, "").asHidden(),
      numberField("lockedRho", "锁定时的配对相关性", 0, 0.95, 0.01, 0).asHidden(),
      pins,
  };
  // The defaults set name, mean and cv; the rest falls back, so both groups start with 6 points. A
  // cv of 12 at mean 1 is a standard deviation of 0.12.
  Field groups = listField("groups", "分组", "分组", item, 2, 16,
                           json::array({{{"name", "对照"}, {"mean", 1}, {"cv", 12}},
                                        {{"name", "处理"}, {"mean", 2}, {"cv", 15}}}))
                     .en("Group");
  groups.titleKey = "name";

  Schema schema;
  schema.groups = {
      FieldGroup{"variable", "变量", Layer::Design, {dataType, distShape, varName, unit, decimals, lower, upper}, "Variable"},
      FieldGroup{"design",
                 "设计",
                 Layer::Design,
                 {mode, reference, linked, paired, correlation, seedLocked, componentCount, partNames, partLocks, sigma},
                 "Design"},
      FieldGroup{"groups", "分组", Layer::Values, {groups}, "Group"},
  };
  return schema;
}

// generate takes no style argument, so these choices leave the dataset and its hashed numbers
// unchanged.
Schema styleSchema() {
  Field chart = enumField("chart", "图型",
                          {{"bar", "柱 + 散点", "", "Bar + points"},
                           {"dots", "散点 + 均值线", "", "Points + mean line"},
                           {"box", "箱线 + 散点", "", "Box + points"},
                           {"violin", "小提琴图", "", "Violin"},
                           {"raincloud", "云雨图", "", "Raincloud"},
                           {"paired", "配对连线", "", "Paired lines"},
                           {"stack", "堆叠柱", "", "Stacked bars"}},
                          "bar")
                    .en("Chart type");
  // SD describes the scatter of the points; the other two describe the uncertainty of the mean and
  // shrink as n grows. An SD of 0.12 over 6 points is a SEM of about 0.049.
  Field errorBar = enumField("errorBar", "误差线",
                             {{"sd", "标准差", "", "SD"}, {"sem", "标准误", "", "SEM"}, {"ci", "95% 置信区间", "", "95% CI"}},
                             "sd")
                       .en("Error bars");
  Field showPoints = booleanField("showPoints", "显示每个数据点", true).en("Show every data point");
  // With a control of 2 and a value of 3, the scales read 3, 1.5 and 150. The reference parameter
  // picks the control group.
  Field normalize = enumField("normalize", "数值尺度",
                              {{"raw", "原始值", "", "Raw values"},
                               {"fold", "相对对照（对照 = 1）", "", "Relative to control (control = 1)"},
                               {"percent", "占对照百分比", "", "Percent of control"}},
                              "raw")
                        .en("Value scale");
  Field log = booleanField("log", "对数轴", false).en("Log axis");
  Field yAuto = booleanField("yAuto", "纵轴范围自动", true).en("Automatic y range");
  Field yMin = numberField("yMin", "纵轴下限", -1000000, 1000000, 0.001, 0)
                   .en("Y minimum")
                   .withSlider(-100, 500)
                   .withHelp("不会截断数据点；设得比数据窄时自动包裹数据范围。",
                             "Never cuts data points; a range narrower than the data widens to cover them.");
  Field yMax = numberField("yMax", "纵轴上限", -1000000, 1000000, 0.001, 10).en("Y maximum").withSlider(-100, 500);
  Field palette = enumField("palette", "配色",
                            {{"grey", "灰阶", "", "Greyscale"}, {"okabe", "色盲友好", "", "Colour-blind safe"},
                             {"classic", "经典", "", "Classic"}},
                            "okabe")
                      .en("Palette");
  Field title = textField("title", "图标题", 60, "").en("Chart title");

  std::vector<FieldOption> tests;
  std::size_t k = 0;
  for (const stats::TestOption& t : stats::allTestOptions()) {
    tests.push_back({std::string(t.id), std::string(t.label), "", kTestEnglish[k++]});
  }
  Field test = enumField("test", "检验方法", tests, "auto")
                   .en("Test")
                   .withHelp("仅列出适配当前设计的检验方法。", "Only tests that suit the current design are offered.");
  // Tied to the test field by its id and the value auto, since a test picked by hand leaves
  // nothing to choose.
  Field strategy = enumField("testStrategy", "自动选择依据",
                             {{"auto", "按类型自动", "", "Automatic by data type"},
                              {"parametric", "参数检验（t / ANOVA）", "", "Parametric (t / ANOVA)"},
                              {"nonparametric", "非参数检验（秩和 / Kruskal–Wallis）", "",
                               "Nonparametric (rank sum / Kruskal–Wallis)"}},
                             "auto")
                       .en("Automatic choice")
                       .shownWhen("test", "auto");
  // Decides how many p-values need correction: four groups give 3 comparisons against control but
  // 6 for all pairs.
  Field comparisons = enumField("comparisons", "比较方式",
                                {{"reference", "各组对对照", "", "Each group against control"},
                                 {"all", "全部两两", "", "All pairs"},
                                 {"none", "不比较", "", "No comparisons"}},
                                "reference")
                          .en("Comparisons");
  // For three p-values, Bonferroni multiplies each by 3, while Holm multiplies the smallest by 3,
  // the next by 2 and the last by 1. Both limit the chance of even one false positive; BH limits
  // the expected share of false positives among the findings.
  Field adjust = enumField("adjustMethod", "多重比较校正",
                           {{"holm", "Holm 逐步校正", "", "Holm step-down"},
                            {"bonferroni", "Bonferroni 校正", "", "Bonferroni"},
                            {"bh", "BH-FDR 控制", "", "BH-FDR"}},
                           "holm")
                     .en("Multiple-comparison adjustment");
  Field pLabel = enumField("pLabel", "显著性标注", {{"stars", "星号", "", "Stars"}, {"value", "P 值", "", "P value"}},
                           "stars")
                     .en("Significance labels");

  Schema schema;
  schema.groups = {
      FieldGroup{"chart",
                 "图",
                 Layer::Layout,
                 {chart, errorBar, showPoints, normalize, log, yAuto, yMin, yMax, palette, title},
                 "Chart"},
      FieldGroup{"test", "检验与显著性", Layer::Layout, {test, strategy, comparisons, adjust, pLabel},
                 "Tests and significance"},
  };
  return schema;
}

// The extra settings are plain numbers, so the composition preset writes its groups out by hand to
// carry parts arrays. Whole numbers pass through double, and groupDesign rounds n back to an
// integer.
json group(const char* name, double mean, std::initializer_list<std::pair<const char*, double>> more) {
  json g = {{"name", name}, {"mean", mean}};
  for (const auto& [key, value] : more) g[key] = value;
  return g;
}

// Keys a preset leaves out fall back to defaults: in score, the second and third groups get 6
// points beside the first group's 8. In cycle, componentCount, partNames and each parts array must
// agree on 3 entries. In paired, both groups have 10 points so that each subject has two values,
// and correlation 0.75 weighs the shared term by about 0.87 and the own term by 0.5. The mean of
// -0.6 in two needs a kind with an absolute sd, since a cv would turn it into a negative spread.
std::vector<Preset> presets() {
  return {
      Preset{"default", "相对表达量（正值连续量，三组）", "Relative expression (positive continuous, three groups)",
             {{"dataType", "positive"}, {"varName", "相对表达量"}, {"decimals", 2}, {"reference", 1},
              {"groups", json::array({group("对照", 1, {{"cv", 12}}), group("低剂量", 1.8, {{"cv", 15}}),
                                      group("高剂量", 3.2, {{"cv", 18}})})}},
             {{"chart", "bar"}, {"comparisons", "reference"}}},
      Preset{"two", "两组比较（一般连续量）", "Two groups (general continuous)",
             {{"dataType", "continuous"}, {"varName", "体重变化"}, {"unit", "g"}, {"decimals", 1},
              {"groups", json::array({group("对照", 1.2, {{"sd", 0.8}, {"n", 8}}),
                                      group("处理", -0.6, {{"sd", 0.9}, {"n", 8}})})}},
             {{"chart", "dots"}}},
      Preset{"percent", "阳性率（百分比）", "Positive rate (percentage)",
             {{"dataType", "percent"}, {"varName", "凋亡细胞比例"}, {"unit", "%"}, {"decimals", 1}, {"lower", 0},
              {"upper", 100},
              {"groups", json::array({group("对照", 4.5, {{"sd", 1.2}}), group("顺铂", 18, {{"sd", 3.5}}),
                                      group("奥拉帕利", 42, {{"sd", 6}}), group("联合", 71, {{"sd", 7}})})}},
             {{"chart", "bar"}, {"comparisons", "reference"}}},
      Preset{"count", "集落数（计数）", "Colony count (count)",
             {{"dataType", "count"}, {"varName", "集落数"}, {"unit", "个/孔"},
              {"groups", json::array({group("对照", 126, {{"dispersion", 2.5}, {"n", 6}}),
                                      group("敲低", 48, {{"dispersion", 2}, {"n", 6}})})}},
             {{"chart", "bar"}}},
      Preset{"score", "病理评分（有界评分 0–4）", "Pathology score (bounded score 0–4)",
             {{"dataType", "score"}, {"varName", "病理评分"}, {"lower", 0}, {"upper", 4},
              {"groups", json::array({group("假手术", 0.4, {{"sd", 0.6}, {"n", 8}}), group("模型", 3.1, {{"sd", 0.8}}),
                                      group("治疗", 1.7, {{"sd", 0.9}})})}},
             {{"chart", "box"}, {"comparisons", "all"}}},
      Preset{"paired", "处理前后（配对）", "Before and after (paired)",
             {{"dataType", "positive"}, {"varName", "血清指标"}, {"unit", "ng/mL"}, {"decimals", 1}, {"paired", true},
              {"correlation", 0.75},
              {"groups", json::array({group("处理前", 86, {{"cv", 22}, {"n", 10}}),
                                      group("处理后", 61, {{"cv", 24}, {"n", 10}})})}},
             {{"chart", "paired"}}},
      Preset{"cycle", "细胞周期分布（组成型）", "Cell-cycle distribution (compositional)",
             {{"dataType", "composition"}, {"varName", "细胞周期"}, {"unit", "%"}, {"decimals", 1},
              {"componentCount", 3}, {"partNames", json::array({"G0/G1", "S", "G2/M"})}, {"sigma", 0.06},
              {"groups", json::array({{{"name", "对照"}, {"parts", json::array({55, 30, 15})}, {"n", 3}},
                                      {{"name", "处理"}, {"parts", json::array({72, 16, 12})}, {"n", 3}}})}},
             {{"chart", "stack"}}},
  };
}

}  // namespace

// Schemas and presets are rebuilt on each call. rules holds an address and no copy, so the object
// behind statsRules() has to outlive the metadata.
ModuleMeta statsMeta() {
  ModuleMeta meta;
  meta.paramSchema = paramSchema();
  meta.styleSchema = styleSchema();
  meta.presets = presets();
  meta.rules = &statchart::statsRules();
  return meta;
}

}  // namespace tsy
