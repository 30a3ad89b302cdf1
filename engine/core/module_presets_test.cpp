// Every preset of every built module renders in each view mode and exports a bundle. This sweep
// is also what runs each module's code under the sanitizers, where module unit tests are left out.
#include <gtest/gtest.h>

#include "engine/catalogue/catalogue.h"
#include "engine/core/figure_export.h"
#include "engine/core/module_registry.h"
#include "engine/export/zip_reader.h"
#include "engine/provenance/marks.h"
#include "engine/random/seed_code.h"
#include "render/codec/png_codec.h"

namespace tsy {
namespace {

using nlohmann::json;

bool isCjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         c >= 0x20000;
}

// The text around the first CJK character outside the bilingual statement, or empty.
std::string cjkOutsideStatement(std::string text) {
  for (const std::string_view statement : {marks::kStatementZh}) {
    for (std::size_t at = text.find(statement); at != std::string::npos; at = text.find(statement, at)) {
      text.replace(at, statement.size(), " ");
    }
  }
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    if (isCjk(c)) return text.substr(i > 60 ? i - 60 : 0, 120);
    i += n;
  }
  return {};
}

std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Every text an English figure hands out: the page's tables and data sheet, and each exported
// file (workbook entries unzipped, PNG text chunks) must be free of Chinese outside the statement.
void expectEnglishThroughout(SimulationEngine& engine, json spec) {
  spec["text"] = {{"lang", "en"}};
  const EngineOutput shown = engine.render(spec, 0.5);
  EXPECT_EQ(cjkOutsideStatement(shown.result["tables"].dump(-1, ' ', false)), "") << "tables";
  EXPECT_EQ(cjkOutsideStatement(shown.result["sheet"].dump(-1, ' ', false)), "") << "sheet";
  ExportOptions options;
  options.dpi = 72;
  const FigureExport e = exportFigure(engine, spec, options);
  for (const OutputFile& file : e.files) {
    SCOPED_TRACE(file.name);
    if (file.name.ends_with(".png")) {
      for (const auto& [key, value] : readPngText(file.bytes)) EXPECT_EQ(cjkOutsideStatement(key + " " + value), "");
    } else if (file.name.ends_with(".xlsx")) {
      const auto entries = readZip(file.bytes, [](std::string_view, std::uint64_t) { return true; });
      for (const auto& [name, bytes] : entries) EXPECT_EQ(cjkOutsideStatement(textOf(bytes)), "") << name;
    } else {
      EXPECT_EQ(cjkOutsideStatement(textOf(file.bytes)), "");
    }
  }
}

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
      expectEnglishThroughout(engine, spec);
      ++swept;
    }
  }
  EXPECT_GT(swept, 0);
}

}  // namespace
}  // namespace tsy
