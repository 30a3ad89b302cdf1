// The group comparison chart: bars with error bars, box plots, violins, rainclouds, mean and
// dots, paired before-after lines and 100 % stacked bars of several groups, with their
// significance brackets and the hit targets behind draggable means and points.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/chart/journal_theme.h"
#include "render/chart/text_width.h"
#include "render/scene/render_result.h"
#include "stats/summary.h"

namespace tsy {

// How the groups are drawn.
enum class GroupChartKind { Bar, Box, Violin, Raincloud, Dots, Paired, Stack };

// "bar", "box", "violin", "raincloud", "dots", "paired", "stack"; anything else is Bar.
GroupChartKind groupChartKind(std::string_view id);

// Which spread the error bars show.
enum class ErrorBarKind { Sd, Sem, Ci95 };

// "sd", "sem"; anything else is the 95 % interval.
ErrorBarKind errorBarKind(std::string_view id);

// One group of the chart: its values, their summary (from the statistics code) and colour.
struct ChartGroup {
  std::string label{};
  std::vector<double> values{};
  stats::GroupSummary summary{};
  std::string color = "#64748b";
  std::vector<bool> flagged{};       // parallel to values: imputed or marked points
  std::vector<double> parts{};       // stack only: component means in %
  bool lockedGroup = false;
  bool meanLocked = false;
  std::vector<bool> lockedPoints{};  // parallel to values
};

// A group with the summary of its values.
ChartGroup summarisedGroup(std::string label, std::vector<double> values, std::string color);

// A significance bracket between groups a and b with its label (stars or a p text).
struct GroupBracket {
  std::size_t a = 0;
  std::size_t b = 0;
  std::string label{};
};

// What a group chart is built from.
struct GroupChartOptions {
  GroupChartKind kind = GroupChartKind::Bar;
  std::vector<ChartGroup> groups{};
  std::string yTitle{};
  std::optional<std::string> title{};
  ErrorBarKind errorBar = ErrorBarKind::Sem;
  bool showPoints = false;
  std::vector<GroupBracket> brackets{};
  std::optional<double> yMin{}, yMax{};  // user limits: they widen the axis, never hide data
  bool log = false;
  bool zeroBased = false;
  std::vector<std::string> partNames{};   // stack only
  std::vector<std::string> partColors{};  // stack only
  std::optional<double> floor{}, ceiling{};  // hard limits of the variable (0 and 100 for a %)
  std::optional<JournalTheme> theme{};
};

// The finished panel (data area 250 px high), its hit targets and value axis, and notes
// for the user (values a log axis cannot show).
struct GroupChart {
  VectorPanel panel;
  std::vector<HitTarget> hits;
  HitAxis axis;
  std::vector<std::string> notes;
};

// Builds the chart. Never throws on data: empty groups draw only their label, non-finite
// values are ignored, and a log axis leaves off zero and negative values with a note.
GroupChart buildGroupChart(const std::string& panelId, const GroupChartOptions& options, const TextWidth& measure);

// The level of each bracket (parallel to brackets): shorter spans first, each on the lowest
// level where it overlaps no other (touching ends overlap). Brackets naming a group that
// does not exist, or the same group twice, get -1 and are not drawn.
std::vector<int> bracketLevels(std::span<const GroupBracket> brackets, std::size_t groupCount);

}  // namespace tsy
