/*
 * Holds the chart colours as constant lists and hands out views of them, so a returned span stays
 * valid for the whole run without a copy. paletteColours finds a list by key in kTable, and
 * paletteColour builds on it to give one group its colour. journalPalette and categoricalColours
 * reach their lists directly, without the table.
 */
#include "render/chart/palettes.h"

#include <array>

namespace tsy {
namespace {

using namespace std::string_view_literals;

constexpr std::array kNpg = {"#E64B35"sv, "#4DBBD5"sv, "#00A087"sv, "#3C5488"sv, "#F39B7F"sv,
                             "#8491B4"sv, "#91D1C2"sv, "#DC0000"sv, "#7E6148"sv, "#B09C85"sv};
constexpr std::array kLancet = {"#00468B"sv, "#ED0000"sv, "#42B540"sv, "#0099B4"sv,
                                "#925E9F"sv, "#FDAF91"sv, "#AD002A"sv, "#ADB6B6"sv};
constexpr std::array kNejm = {"#BC3C29"sv, "#0072B5"sv, "#E18727"sv, "#20854E"sv,
                              "#7876B1"sv, "#6F99AD"sv, "#FFDC91"sv, "#EE4C97"sv};
constexpr std::array kJco = {"#0073C2"sv, "#EFC000"sv, "#868686"sv, "#CD534C"sv,
                             "#7AA6DC"sv, "#003C67"sv, "#8F7700"sv, "#3B3B3B"sv};
constexpr std::array kAaas = {"#3B4992"sv, "#EE0000"sv, "#008B45"sv, "#631879"sv,
                              "#008280"sv, "#BB0021"sv, "#5F559B"sv, "#A20056"sv};
constexpr std::array kGrey = {"#ffffff"sv, "#bdbdbd"sv, "#7a7a7a"sv, "#4a4a4a"sv,
                              "#d9d9d9"sv, "#9a9a9a"sv, "#5e5e5e"sv, "#2e2e2e"sv};
// okabe and classic open with a neutral slate so that group 1 (usually the control) is grey.
constexpr std::array kOkabe = {"#64748b"sv, "#0072B2"sv, "#D55E00"sv, "#009E73"sv,
                               "#CC79A7"sv, "#E69F00"sv, "#56B4E9"sv, "#332288"sv};
constexpr std::array kClassic = {"#64748b"sv, "#E64B35"sv, "#3C5488"sv, "#00A087"sv,
                                 "#F39B7F"sv, "#8491B4"sv, "#4DBBD5"sv, "#7E6148"sv};
constexpr std::array kCategorical = {"#0072B2"sv, "#D55E00"sv, "#009E73"sv, "#CC79A7"sv,
                                     "#E69F00"sv, "#56B4E9"sv, "#000000"sv, "#999999"sv,
                                     "#882255"sv, "#44AA99"sv, "#DDCC77"sv, "#332288"sv};

// A new pickable palette needs a row here and a larger array length; a list added only above stays
// unknown to paletteColours.
const std::array<PaletteEntry, 8> kTable = {{
    {"grey", "灰阶", kGrey},
    {"okabe", "色盲友好", kOkabe},
    {"classic", "经典", kClassic},
    {"npg", "Nature (NPG)", kNpg},
    {"lancet", "Lancet", kLancet},
    {"nejm", "NEJM", kNejm},
    {"jco", "JCO", kJco},
    {"aaas", "Science (AAAS)", kAaas},
}};

}  // namespace

std::span<const PaletteEntry> paletteTable() { return kTable; }

std::span<const std::string_view> paletteColours(std::string_view key) {
  for (const PaletteEntry& entry : kTable)
    if (entry.key == key) return entry.colours;
  return kOkabe;
}

std::string paletteColour(std::string_view key, std::size_t group) {
  auto colours = paletteColours(key);
  // Groups past the end start again: group 8 gets entry 0 in classic, which has 8 colours, but
  // entry 8 in npg, which has 10. No list is empty, so the modulo cannot divide by zero.
  return std::string(colours[group % colours.size()]);
}

std::span<const std::string_view> journalPalette(std::string_view journal) {
  if (journal == "npg") return kNpg;
  if (journal == "lancet") return kLancet;
  if (journal == "nejm") return kNejm;
  if (journal == "jco") return kJco;
  if (journal == "aaas") return kAaas;
  // grey, okabe and classic also end here, and there is no fallback as in paletteColours, so check
  // for an empty span before indexing.
  return {};
}

std::span<const std::string_view> categoricalColours() { return kCategorical; }

}  // namespace tsy
