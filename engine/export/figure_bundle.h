// An export bundle as it is filled: each file with its manifest entry, figures as PNG (with
// their text entries and fingerprint) and SVG. Every export (simulated figure, measured table,
// lane quantification, board) writes through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/export/manifest.h"
#include "engine/export/output_file.h"
#include "render/codec/png_codec.h"
#include "render/frame/frame_types.h"

namespace tsy {

struct FigureBundle {
  std::vector<OutputFile> files;
  std::vector<ManifestEntry> entries;

  ManifestEntry& add(std::string name, std::string mime, std::string kind, std::vector<std::uint8_t> bytes);
  ManifestEntry& addText(std::string name, const std::string& text);

  // The PNG at the export level for its size, with dpi, width, height and perceptual hash.
  ManifestEntry& addPng(std::string name, const ComposedFigure& figure, const PngTextMap& text, int dpi);
  ManifestEntry& addPng(std::string name, const ComposedFigure& figure, const PngEncodeOptions& png, int dpi);
  ManifestEntry& addSvg(std::string name, const ComposedFigure& figure);

  // PNG and SVG of one figure under one stem.
  void addFigure(const std::string& stem, const ComposedFigure& figure, const PngTextMap& text, int dpi);

  // The manifest records of the entries so far.
  nlohmann::ordered_json entriesJson() const;
};

}  // namespace tsy
