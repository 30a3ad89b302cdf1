// Fixed colour lists of charts: the journal palettes, the palettes a user picks by key, and
// the categorical list of the measured-data views.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsy {

// A palette a user can pick through a module's palette field.
struct PaletteEntry {
  std::string_view key;
  std::string_view label;  // shown in the picker
  std::span<const std::string_view> colours;
};

// Every pickable palette, in picker order: grey, okabe, classic, npg, lancet, nejm, jco, aaas.
std::span<const PaletteEntry> paletteTable();

// The colours of a pickable palette; an unknown key gives okabe.
std::span<const std::string_view> paletteColours(std::string_view key);

// Colour of group i: entry i modulo the palette length (unknown keys use okabe).
std::string paletteColour(std::string_view key, std::size_t group);

// A journal palette (npg, lancet, nejm, jco, aaas); empty for other names.
std::span<const std::string_view> journalPalette(std::string_view journal);

// The 12 categorical colours of ROIs, lanes and series in measured-data views.
std::span<const std::string_view> categoricalColours();

}  // namespace tsy
