// The lane-quantification export: PNG, SVG, a workbook of the bands, the lane profiles and the
// settings with their log, and the manifest, marked as measured with the image's SHA-256.
#include <chrono>

#include "engine/core/app_info.h"
#include "engine/export/export_workbook.h"
#include "engine/export/figure_bundle.h"
#include "engine/export/manifest.h"
#include "engine/export/xlsx_writer.h"
#include "engine/provenance/digests.h"
#include "engine/schema/normalize.h"
#include "engine/text/join.h"
#include "engine/text/number_text.h"
#include "measured/lane_figure.h"
#include "measured/measured_engine.h"
#include "measured/measured_export_parts.h"
#include "render/codec/png_codec.h"
#include "render/frame/figure_frame.h"

namespace tsy {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace measured;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kStatement = "实测数据分析";
constexpr std::string_view kDescription = "实测数据分析：泳道剖面定量";
constexpr std::string_view kXlsxMime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Takes a fraction, so 0.125 becomes "12.5"; the percent sign comes from the caller's template.
std::string percentText(double fraction) { return fixedText(fraction * 100, 1); }

// Writes one row per pixel row of each band, in band order, so the sheet grows with region height
// times lanes. Each band's baseline must be at least as long as its profile, since both are read
// with the same index.
WorkbookSheet profileSheet(const LaneWorkup& w) {
  WorkbookSheet sheet{"剖面", {}};
  sheet.rows.push_back({textCell("各泳道沿迁移方向的信号和基线，区域从上到下逐行。", CellLook::Note)});
  sheet.rows.emplace_back();
  std::vector<WorkbookCell> header;
  for (const char* label : {"条带", "泳道", "行", "信号", "基线"}) header.push_back(textCell(label, CellLook::Header));
  sheet.rows.push_back(std::move(header));
  for (const Band& b : w.result.bands) {
    const std::string& name = w.spec.rois[b.region].name;
    for (std::size_t j = 0; j < b.profile.size(); ++j) {
      // Lane and row are zero-based in the data and shown from 1.
      sheet.rows.push_back({textCell(name), numberCell(static_cast<double>(b.lane + 1), 0),
                            numberCell(static_cast<double>(j + 1), 0), numberCell(b.profile[j], 5),
                            numberCell(b.baseline[j], 5)});
    }
  }
  return sheet;
}

WorkbookSheet settingsSheet(const LaneWorkup& w) {
  const HeldImage& image = *w.image;
  const LaneSpec& spec = w.spec;
  WorkbookSheet sheet{"设置与日志", {}};
  auto line = [&](std::string text) { sheet.rows.push_back({textCell(std::move(text))}); };
  sheet.rows.push_back({textCell(std::string(kDescription), CellLook::Header)});
  std::string facts;
  // Optional image facts are added only when they are known, each with its own leading comma, so
  // the line reads correctly with any subset of them.
  if (image.bitDepth) facts += "，" + std::to_string(*image.bitDepth) + "-bit";
  if (image.channels) facts += "，" + std::to_string(*image.channels) + " 通道";
  if (image.dpi) facts += "，" + std::to_string(*image.dpi) + " DPI";
  line("原图：" + image.name + "（" + std::to_string(image.width) + " × " + std::to_string(image.height) + " 像素" + facts +
       "，" + std::to_string(image.size) + " 字节）");
  line("原图 SHA-256：" + image.sha256);
  line(fillTemplate("信号方向：{0}；泳道数 {1}；测量宽度占泳道间距的 {2}%",
                    {w.result.dark ? "浅底深带（反相后测量）" : "深底亮带", std::to_string(spec.lanes),
                     fixedText(spec.laneWidth * 100, 0)}));
  for (std::size_t r = 0; r < spec.rois.size(); ++r) {
    const LaneRegion& roi = spec.rois[r];
    // The control is a region index, so at most one region gets the suffix; a control of -1 equals
    // no index and marks none.
    line(fillTemplate("区域 {0}「{1}」：左 {2}%，上 {3}%，宽 {4}%，高 {5}%{6}",
                      {std::to_string(r + 1), roi.name, percentText(roi.x), percentText(roi.y), percentText(roi.w),
                       percentText(roi.h), static_cast<int>(r) == spec.control ? "（内参）" : ""}));
  }
  line("校验码：" + w.checkCode);
  line(std::string(kAppLine));
  sheet.rows.emplace_back();
  sheet.rows.push_back({textCell("时间", CellLook::Header), textCell("事件", CellLook::Header)});
  for (const LogEntry& e : spec.log) sheet.rows.push_back({textCell(e.at), textCell(e.text)});
  return sheet;
}

std::vector<WorkbookSheet> laneWorkbook(const LaneWorkup& w) {
  TableSheetFrame head;
  head.headLine = fillTemplate("实测数据分析　|　原图 {0}　|　SHA-256 {1}　|　校验码 {2}",
                               {w.image->name, w.image->sha256.substr(0, 16), w.checkCode});
  // The sheet is built from the same result table that the page shows, then renamed for the
  // workbook.
  WorkbookSheet bands = resultTableSheet(w.bands, head);
  bands.name = "条带定量";
  return {std::move(bands), profileSheet(w), settingsSheet(w)};
}

// The table's own note is optional and counts as empty when absent. Notes from the quantification
// follow it as one sentence, so the legend carries the same caveats as the preview.
std::string laneLegend(const LaneWorkup& w) {
  std::string out = "条带用泳道剖面法定量：" + w.bands.note.value_or(std::string());
  if (!w.result.notes.empty()) out += joinTexts(w.result.notes, "；") + "。";
  return out;
}

// Unknown facts are left out rather than written as null. The ordered JSON type keeps the keys in
// the order they are added here.
ordered_json sourceJson(const HeldImage& image) {
  ordered_json source = {{"name", image.name}, {"sha256", image.sha256}, {"bytes", image.size},
                         {"width", image.width}, {"height", image.height}, {"format", image.format}};
  if (image.bitDepth) source["bitDepth"] = *image.bitDepth;
  if (image.channels) source["channels"] = *image.channels;
  if (image.dpi) source["dpi"] = *image.dpi;
  return source;
}

}  // namespace

// Runs the lane work-up once and feeds the figure, workbook, legend and manifest from it, so all
// of them carry the same check code. It fails before any file is produced if the image is not held
// or was refused.
MeasuredExport MeasuredEngine::exportLanes(const json& spec, const MeasuredExportOptions& options) const {
  const auto start = Clock::now();
  // Read once and used for both the workbook and the manifest, so the two agree on the time; a
  // caller can fix it through options.at. The elapsed time uses the steady clock instead, which
  // clock adjustments do not affect.
  const auto at = options.at.value_or(std::chrono::system_clock::now());
  const LaneWorkup w = laneWorkUp(imageOf(spec), spec, lang_);
  const HeldImage& image = *w.image;
  const std::string appLine(kAppLine);

  // Shared by the SVG fields and the PNG text, so both pictures state the same origin, source and
  // check code.
  const std::vector<std::pair<std::string, std::string>> provenance = {{"tsy:data_origin", "measured"},
                                                                       {"tsy:source_name", image.name},
                                                                       {"tsy:source_sha256", image.sha256},
                                                                       {"tsy:check_code", w.checkCode}};
  FrameInput input = laneFrameInput(w, options.scale, lang_);
  SvgMeta svg;
  svg.title = image.name;
  svg.description = std::string(kDescription);
  svg.fields = provenance;
  svg.fields.emplace_back("software", appLine);
  // Must be set before frame() is called, because the metadata reaches the figure only through
  // this input.
  input.svg = svg;
  const ComposedFigure figure = frame(input);

  MeasuredExport out;
  out.legend = laneLegend(w);
  out.checkCode = w.checkCode;
  out.baseName = measuredBaseName(image.name, w.checkCode, "image");
  // A reference into out, so baseName must stay unchanged until the last file has been named.
  const std::string& base = out.baseName;

  FigureBundle bundle;
  PngTextMap pngText = {{"Title", image.name}, {"Description", out.legend}, {"Software", appLine}};
  // The provenance goes after the general entries under the same keys as in the SVG; the PNG
  // description is the full legend, whereas the SVG has the short fixed one.
  pngText.insert(pngText.end(), provenance.begin(), provenance.end());
  bundle.addFigure(base, figure, pngText, options.dpi);
  bundle.add(base + ".xlsx", std::string(kXlsxMime), "table", writeXlsx(laneWorkbook(w), at));

  ordered_json m = ordered_json::object();
  m["format"] = kManifestFormat;
  m["statement"] = kStatement;
  m["dataOrigin"] = "measured";
  m["analysis"] = "lane-profile";
  m["source"] = sourceJson(image);
  // The settings and the log are written separately, so the recorded settings can be compared
  // without the history of how they were reached.
  m["settings"] = ordered_json(settingsJson(w.spec));
  ordered_json log = ordered_json::array();
  for (const LogEntry& e : w.spec.log) log.push_back({{"at", e.at}, {"text", e.text}});
  m["log"] = std::move(log);
  m["checkCode"] = w.checkCode;
  // Taken while the bundle holds only the PNG, the SVG and the workbook; the manifest is appended
  // later and so does not list itself. It also has to come before bundle.files is moved out below.
  m["files"] = bundle.entriesJson();
  m["app"] = {{"name", std::string(kAppName)}, {"version", std::string(kAppVersion)}};
  m["createdAt"] = isoUtcText(at);
  m["signature"] = nullptr;
  out.manifest = std::move(m);
  out.files = std::move(bundle.files);
  // Built from out.manifest because m has already been moved from. Adding it last puts the
  // manifest at the end of the file list.
  out.files.push_back(manifestFile(base, out.manifest));
  out.width = figure.width;
  out.height = figure.height;
  // Covers everything from the work-up to the finished manifest, in milliseconds rounded to a
  // whole number.
  out.ms = static_cast<std::int64_t>(roundHalfUp(std::chrono::duration<double, std::milli>(Clock::now() - start).count()));
  return out;
}

}  // namespace tsy
