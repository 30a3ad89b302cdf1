/*
 * Collects export files and their manifest entries in two parallel vectors. The text, PNG and SVG
 * adders all pass through add, which appends to both, so the same index means the same file. The
 * image adders then complete the entry that add returns.
 */
#include "engine/export/figure_bundle.h"

#include "engine/provenance/digests.h"

namespace tsy {

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// The reference points into entries, so the next add may invalidate it; set extra fields at once.
// The entry is built from the stored file because name and bytes have already been moved away.
ManifestEntry& FigureBundle::add(std::string name, std::string mime, std::string kind, std::vector<std::uint8_t> bytes) {
  files.push_back({std::move(name), std::move(mime), std::move(bytes)});
  const OutputFile& f = files.back();
  entries.push_back(makeManifestEntry(f.name, std::move(kind), f.bytes));
  return entries.back();
}

ManifestEntry& FigureBundle::addText(std::string name, const std::string& text) {
  return add(std::move(name), "text/plain", "table", bytesOf(text));
}

ManifestEntry& FigureBundle::addPng(std::string name, const ComposedFigure& figure, const PngTextMap& text, int dpi) {
  PngEncodeOptions png;
  png.dpi = dpi;
  png.level = exportDeflateLevel(static_cast<std::uint32_t>(figure.width), static_cast<std::uint32_t>(figure.height));
  png.text = text;
  return addPng(std::move(name), figure, png, dpi);
}

// The entry records the dpi argument, not png.dpi, so callers must pass the same value in both.
ManifestEntry& FigureBundle::addPng(std::string name, const ComposedFigure& figure, const PngEncodeOptions& png, int dpi) {
  ManifestEntry& e = add(std::move(name), "image/png", "figure",
                         encodePng(figure.rgba, static_cast<std::uint32_t>(figure.width),
                                   static_cast<std::uint32_t>(figure.height), png));
  // Computed from the raw pixels, so the compression level and text entries do not affect it.
  e.perceptualHash = perceptualHash(figure.rgba, figure.width, figure.height);
  e.width = figure.width;
  e.height = figure.height;
  e.dpi = dpi;
  return e;
}

ManifestEntry& FigureBundle::addSvg(std::string name, const ComposedFigure& figure) {
  ManifestEntry& e = add(std::move(name), "image/svg+xml", "figure", bytesOf(figure.svg.value_or(std::string())));
  e.width = figure.width;
  e.height = figure.height;
  return e;
}

void FigureBundle::addFigure(const std::string& stem, const ComposedFigure& figure, const PngTextMap& text, int dpi) {
  addPng(stem + ".png", figure, text, dpi);
  addSvg(stem + ".svg", figure);
}

nlohmann::ordered_json FigureBundle::entriesJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const ManifestEntry& e : entries) out.push_back(toJson(e));
  return out;
}

}  // namespace tsy
