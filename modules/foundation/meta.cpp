/*
 * Declares the controls for the pattern, with their ranges, defaults and bilingual labels. The
 * field keys are the link to the other code: generate reads the parameters by these names and
 * render reads the style fields, both falling back to a value of their own when a key is absent.
 * Renaming a key here alone would therefore leave its control without effect rather than raise an
 * error.
 */
#include "modules/foundation/meta.h"

namespace tsy {

using nlohmann::json;

ModuleMeta foundationMeta() {
  ModuleMeta meta;

  // The keys s, m and l are matched in sizeOf, which treats an unknown key as m, so a new size has
  // to be added there too.
  Field size = enumField("size", "图像尺寸",
                         {{"s", "384 × 288", "", "384 × 288"}, {"m", "512 × 384", "", "512 × 384"},
                          {"l", "768 × 576", "", "768 × 576"}},
                         "m")
                   .en("Image dimensions")
                   .asFixed();
  Field spots = integerField("spots", "光斑数", 0, 24, 6)
                    .en("Number of spots")
                    .withPresets({{3, "3"}, {6, "6"}, {12, "12"}, {24, "24"}});
  Field intensity = numberField("intensity", "峰值强度", 0, 1.5, 0.01, 0.8)
                        .en("Peak intensity")
                        .withHelp("大于 1 时显示饱和。", "Values exceeding 1 clip at display saturation.");
  Field spotSize = numberField("spotSize", "光斑半径", 1, 12, 0.1, 4).en("Spot radius").withUnit("% 宽");
  Field variation = numberField("variation", "光斑间差异", 0, 1, 0.01, 0.3).en("Spot-to-spot variation");
  Field background = numberField("background", "背景水平", 0, 0.5, 0.01, 0.06).en("Background level");
  Field unevenness = numberField("unevenness", "背景不均匀", 0, 1, 0.01, 0.35).en("Background unevenness");
  Field grain = numberField("grain", "颗粒噪声", 0, 0.2, 0.005, 0.03).en("Grain noise");

  meta.paramSchema.groups = {
      FieldGroup{"design", "视野", Layer::Design, {size, spots}, "Field of view"},
      FieldGroup{"values", "信号", Layer::Values, {intensity, spotSize, variation}, "Signal"},
      FieldGroup{"image", "背景与噪声", Layer::Image, {background, unevenness, grain}, "Background and noise"},
  };

  // The palette keys are matched in paletteStops, where anything but "ice" and "rainbow" gives the
  // fire colours.
  meta.styleSchema.groups = {FieldGroup{
      "display",
      "显示",
      Layer::Layout,
      {booleanField("invert", "反相显示", false).en("Invert display"),
       numberField("gamma", "显示伽马", 0.4, 2.5, 0.05, 1).en("Display gamma"),
       booleanField("pseudo", "附加伪彩面板", true).en("Add pseudocolor panel"),
       enumField("palette", "伪彩色标",
                 {{"fire", "火焰", "", "Fire"}, {"ice", "冷色", "", "Cool"}, {"rainbow", "彩虹", "", "Rainbow"}}, "fire")
           .en("Pseudocolor scale")},
      "Display"}};

  // A preset lists just the parameters it sets; "default" sets none.
  meta.presets = {
      Preset{"default", "默认", "Default"},
      Preset{"sparse", "稀疏、高信噪比", "Sparse, high signal-to-noise",
             {{"spots", 3}, {"intensity", 1}, {"spotSize", 5}, {"variation", 0.1}, {"background", 0.03},
              {"unevenness", 0.1}, {"grain", 0.01}}},
      Preset{"dense", "密集、低信噪比", "Dense, low signal-to-noise",
             {{"spots", 18}, {"intensity", 0.45}, {"spotSize", 2.6}, {"variation", 0.6}, {"background", 0.15},
              {"unevenness", 0.7}, {"grain", 0.09}}},
      Preset{"saturated", "过曝", "Overexposed", {{"spots", 8}, {"intensity", 1.5}, {"spotSize", 6}, {"variation", 0.2}}},
  };

  // Works on a copy and removes the spots alone: background and grain stay, the spot table has no
  // rows and the panels lose their crosshair.
  meta.clear = [](const json& params) {
    json out = params;
    out["spots"] = 0;
    return out;
  };
  return meta;
}

}  // namespace tsy
