// The pieces of the measured export, named for their tests: the legend draft, the base name,
// the workbook and the figure input shared with the preview.
#pragma once

#include <string>
#include <vector>

#include "engine/base/language.h"
#include "engine/export/xlsx_writer.h"
#include "measured/analysis/robustness.h"
#include "measured/measured_figure.h"
#include "measured/workup.h"

namespace tsy::measured {

// The caption proposal: error bars, group sizes, conversion, steps, imputed points and the test.
std::string measuredLegend(const Workup& w);

// The file name without its extension, runs of white space and of \ / : * ? " < > | as one
// underscore, at most 60 characters (the fallback when empty), then "_" and the check code.
std::string measuredBaseName(const std::string& fileName, const std::string& checkCode,
                             std::string_view fallback = "data");

// The figure of a work-up at a scale; the footer states the source and processing.
MeasuredFigureInput figureInputOf(const Workup& w, double scale, Language lang);

// The robustness report of a work-up (`m-robustness`, and the export's workbook).
RobustnessReport robustnessOf(const Workup& w);

// Sheets: the work-up's tables, the robustness tables, 稳健性说明, 操作日志, 原始数据, 说明.
std::vector<WorkbookSheet> measuredWorkbook(const Workup& w, const RobustnessReport& report, const std::string& legend);

}  // namespace tsy::measured
