// Every preset of every built module renders in each view mode and exports a bundle. This sweep
// is also what runs each module's code under the sanitizers, where module unit tests are left out.
#include <gtest/gtest.h>

#include "engine/catalogue/catalogue.h"
#include "engine/core/figure_export.h"
#include "engine/core/module_registry.h"
#include "engine/random/seed_code.h"

namespace tsy {
namespace {

using nlohmann::json;

TEST(ModulePresets, EveryPresetRendersAndExports) {
  int swept = 0;
  for (const ModuleMeta& meta : catalogueMetas()) {
    if (findModule(meta.id) == nullptr) continue;
    ASSERT_FALSE(meta.presets.empty()) << meta.id;
    std::uint16_t bits = 0x0101;
    for (const Preset& preset : meta.presets) {
      SCOPED_TRACE(meta.id + " / " + preset.id);
      const json spec = {{"moduleId", meta.id},
                         {"seedCode", newSeedCode(meta.seedPrefix, 2026, bits++)},
                         {"params", preset.params},
                         {"style", preset.style}};
      SimulationEngine engine;
      for (const char* mode : {"optimized", "clean", "clean_annotated"}) {
        json viewed = spec;
        viewed["viewMode"] = mode;
        const EngineOutput out = engine.render(viewed, 0.5);
        ASSERT_EQ(out.buffers.size(), 1u) << mode;
        EXPECT_EQ(out.buffers[0].size(),
                  static_cast<std::size_t>(out.result["width"].get<int>()) * out.result["height"].get<int>() * 4)
            << mode;
      }
      ExportOptions options;
      options.dpi = 72;
      const FigureExport e = exportFigure(engine, spec, options);
      EXPECT_GE(e.files.size(), 4u);
      EXPECT_EQ(e.files.back().name, e.baseName + ".manifest.json");
      ++swept;
    }
  }
  EXPECT_GT(swept, 0);
}

}  // namespace
}  // namespace tsy
