/*
 * Runs verification on real exports and on altered copies of them, and compares the report lines
 * word for word. The helpers at the top export a figure once, copy its files into an editable
 * bundle, and change PNG metadata or single chunks without breaking the container. The tests then
 * go from an intact bundle through edited records, stripped images and manifest mismatches to
 * damaged files, the file limit and the dispatcher. Since the expected texts are written out, a
 * change of wording in the product shows up here.
 */
#include "verify/verify_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/core/dispatcher.h"
#include "engine/core/figure_export.h"
#include "engine/export/zip_writer.h"
#include "engine/provenance/digests.h"
#include "engine/provenance/sha256.h"
#include "engine/text/base64.h"
#include "render/codec/image_decoder.h"
#include "render/codec/png_codec.h"

namespace tsy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// A fixed export time keeps the output repeatable. It is the 2026-01-31T08:15:30.123Z expected in
// the manifest line below.
const auto kAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1769847330123));

// Holds the verdict by name, so that a failed comparison prints something readable through
// operator<<.
struct Line {
  std::string verdict;
  std::string text;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l) { return out << l.verdict << " " << l.text; }

std::vector<Line> linesOf(const std::vector<VerifyLine>& lines) {
  std::vector<Line> out;
  for (const VerifyLine& l : lines) out.push_back({std::string(verdictName(l.verdict)), l.text});
  return out;
}

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
std::string textOf(const Bytes& b) { return {b.begin(), b.end()}; }

// Exports are made once per module and seed and shared by the tests. The returned reference stays
// valid as the cache grows, because std::map does not move its elements. Callers get it const and
// must copy before changing anything.
const FigureExport& exported(const std::string& module, const std::string& seed) {
  static std::map<std::string, FigureExport> cache;
  auto found = cache.find(module + seed);
  if (found == cache.end()) {
    SimulationEngine engine;
    ExportOptions options;
    options.at = kAt;
    found = cache.emplace(module + seed, exportFigure(engine, {{"moduleId", module}, {"seedCode", seed}}, options)).first;
  }
  return found->second;
}

const FigureExport& statsExport() { return exported("stats", "ST-2026-0001"); }

// A bundle's files as named byte strings that a test may change.
struct Files {
  std::vector<std::pair<std::string, Bytes>> list;

  // Copies the bytes, so edits made by one test do not reach the shared export.
  static Files of(const FigureExport& e) {
    Files f;
    for (const OutputFile& file : e.files) f.list.emplace_back(file.name, file.bytes);
    return f;
  }
  // Returns the first file whose name ends in suffix and throws if there is none, so a renamed
  // output fails loudly. The reference points into list: drop() may invalidate it.
  Bytes& get(std::string_view suffix) {
    for (auto& [name, bytes] : list) {
      if (name.ends_with(suffix)) return bytes;
    }
    throw std::runtime_error("no file ending in " + std::string(suffix));
  }
  void drop(std::string_view suffix) {
    std::erase_if(list, [&](const auto& f) { return f.first.ends_with(suffix); });
  }
  // The inputs hold spans into list, which stays unchanged for the whole call.
  VerifyReport verify(const std::vector<std::string>& known = {}) const {
    std::vector<VerifyInput> inputs;
    for (const auto& [name, bytes] : list) inputs.push_back({name, bytes});
    return verifyFiles(inputs, known);
  }
};

// The result refers into the report, so the report has to outlive it. Passing a temporary works
// only within the same expression.
const VerifiedFile& fileNamed(const VerifyReport& r, std::string_view suffix) {
  const auto it = std::find_if(r.files.begin(), r.files.end(), [&](const VerifiedFile& f) { return f.name.ends_with(suffix); });
  if (it == r.files.end()) throw std::runtime_error("no report entry ending in " + std::string(suffix));
  return *it;
}

VerifiedFile verifyOne(const std::string& name, const Bytes& bytes, const std::vector<std::string>& known = {}) {
  const VerifyInput input{name, bytes};
  // Returns a copy, since the report is a temporary. at(0) throws if the report holds no entry.
  return verifyFiles(std::span(&input, 1), known).files.at(0);
}

std::string imageKnown(const FigureExport& e) {
  const auto it = std::find_if(e.fingerprints.begin(), e.fingerprints.end(), [](const std::string& f) { return f.starts_with("img:"); });
  // An export without an image fingerprint gives an empty string, which is why one test checks the
  // length before relying on it.
  return it == e.fingerprints.end() ? std::string() : *it;
}

// The PNG re-encoded from its own pixels with other text entries (another program's save).
Bytes resavedPng(const Bytes& png, const PngTextMap& text) {
  // The pixels stay the same, so the image fingerprint survives while the bytes and the SHA-256
  // change. An empty text map strips the records.
  const DecodedImage image = decodePng(png);
  PngEncodeOptions options;
  options.text = text;
  return encodePng(image.rgba, image.width, image.height, options);
}

// The bitwise CRC-32 that PNG chunks use, lowest bit first. Written out here so that the tests can
// repair a chunk after changing it.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the XOR takes
    // effect only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Big-endian, as PNG stores its numbers. The caller has to make sure that four bytes follow at.
std::uint32_t readU32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void writeU32(Bytes& b, std::size_t at, std::uint32_t v) {
  // The shifts run 24, 16, 8, 0, so the highest byte comes first: 100000 is stored as 00 01 86 A0.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The PNG with the data of its first chunk of a type changed, length and CRC made right again.
Bytes withChunk(const Bytes& png, std::string_view type, const std::function<void(Bytes&)>& change) {
  // Starts behind the 8-byte signature. A chunk has 12 bytes besides its data: length, type and
  // CRC, four each.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = readU32(png, at);
    if (std::string_view(reinterpret_cast<const char*>(png.data() + at + 4), 4) == type) {
      Bytes data(png.begin() + static_cast<std::ptrdiff_t>(at + 8), png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
      // Works on a copy that the callback may also resize; length and CRC are computed afterwards
      // from what it leaves.
      change(data);
      Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
      // Makes room for length and type, which are then written in place at at and at + 4.
      out.resize(out.size() + 8);
      writeU32(out, at, static_cast<std::uint32_t>(data.size()));
      std::copy(type.begin(), type.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 4));
      out.insert(out.end(), data.begin(), data.end());
      out.resize(out.size() + 4);
      // The CRC covers type and data but not the length field, hence the start at at + 4 and the 4
      // added to the size.
      writeU32(out, out.size() - 4, crc32Of(std::span(out).subspan(at + 4, data.size() + 4)));
      // Continues behind the old chunk, so the old length counts here and not the new one.
      out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length), png.end());
      return out;
    }
    // An IHDR at 8 with 13 data bytes leads to the next chunk at 8 + 12 + 13 = 33.
    at += 12 + std::size_t{length};
  }
  throw std::runtime_error("no chunk " + std::string(type));
}

TEST(VerifyFiles, IntactExportBundle) {
  const FigureExport& e = statsExport();
  const std::string base = e.baseName;
  const std::string code = e.manifest["checkCode"].get<std::string>();
  const std::string manifestName = base + ".manifest.json";
  // The same line is expected at the end of every listed file, because the manifest comparison
  // runs after the file's own checks.
  const Line hashOk{"ok", "与清单「" + manifestName + "」里记录的哈希一致，导出后没有改动"};
  const VerifyReport r = Files::of(e).verify(e.fingerprints);

  ASSERT_EQ(r.files.size(), e.files.size());
  // The report keeps the order of the input, so entries can be compared by index.
  for (std::size_t i = 0; i < r.files.size(); ++i) {
    EXPECT_EQ(r.files[i].name, e.files[i].name);
    EXPECT_EQ(r.files[i].sha256, sha256Hex(e.files[i].bytes));
    EXPECT_EQ(r.files[i].origin, "simulated") << r.files[i].name;
  }
  const VerifiedFile& png = fileNamed(r, ".png");
  EXPECT_EQ(png.kind, "png");
  // The order matters: the record, the check code, the fingerprint from the known list, and last
  // the manifest comparison.
  EXPECT_EQ(linesOf(png.lines),
            (std::vector<Line>{{"info", "文件内记录：模拟数据，用途「教学演示」，种子 ST-2026-0001，校验码 " + code + "，设备序列号 SN900731"},
                               {"ok", "校验码与文件内的模块、算法版本、种子、参数哈希、数值哈希相符"},
                               {"info", "图像指纹与本机导出记录相符"},
                               hashOk}));
  const VerifiedFile& svg = fileNamed(r, ".svg");
  EXPECT_EQ(svg.kind, "svg");
  EXPECT_EQ(linesOf(svg.lines), (std::vector<Line>{{"info", "文件内记录：模拟数据，校验码 " + code + "，设备序列号 SN900731"},
                                                   {"ok", "图内的模拟声明还在"},
                                                   hashOk}));
  const VerifiedFile& csv = fileNamed(r, "_data.csv");
  EXPECT_EQ(csv.kind, "table");
  EXPECT_EQ(linesOf(csv.lines), (std::vector<Line>{{"info", "表头写明是模拟数据（设备序列号 SN900731）"}, hashOk}));
  const VerifiedFile& xlsx = fileNamed(r, ".xlsx");
  EXPECT_EQ(xlsx.kind, "table");
  EXPECT_EQ(linesOf(xlsx.lines), (std::vector<Line>{{"info", "工作簿内含模拟来源记录与设备序列号 SN900731"}, hashOk}));
  const VerifiedFile& manifest = fileNamed(r, ".manifest.json");
  EXPECT_EQ(manifest.kind, "manifest");
  // One less than the bundle holds, because the manifest does not list itself.
  const std::string listed = std::to_string(e.files.size() - 1);
  EXPECT_EQ(linesOf(manifest.lines),
            (std::vector<Line>{{"info", "导出清单：模拟数据，校验码 " + code + "，设备序列号 SN900731，导出于 2026-01-31T08:15:30.123Z"},
                               {"ok", "清单列了 " + listed + " 个文件：" + listed + " 个核对一致"}}));
  EXPECT_EQ(linesOf(r.summary),
            (std::vector<Line>{{"warn", std::to_string(e.files.size()) + " 个文件是模拟数据，不能当作实验结果使用"},
                               {"ok", "提供的文件与导出清单一致"}}));

  // A second module goes through the same path, this time without known fingerprints. The second
  // line of its PNG must still be the good result.
  const FigureExport& foundation = exported("foundation", "FD-2026-0001");
  const VerifyReport f = Files::of(foundation).verify();
  EXPECT_EQ(linesOf(f.summary).back(), (Line{"ok", "提供的文件与导出清单一致"}));
  EXPECT_EQ(linesOf(fileNamed(f, ".png").lines)[1].verdict, "ok");
}

TEST(VerifyFiles, EditedSeedBreaksTheCheckCode) {
  const FigureExport& e = statsExport();
  Files files = Files::of(e);
  Bytes& png = files.get(".png");
  PngTextMap text = readPngText(png);
  // Kept aside, because the edit below changes the seed and leaves this code as it was.
  const std::string stored = *findPngText(text, "tsy:check_code");
  for (auto& [key, value] : text) {
    if (key == "tsy:seed") value = "ST-2026-0002";
  }
  // png refers into the bundle, so this assignment replaces the file that is verified next.
  png = resavedPng(png, text);
  const VerifyReport r = files.verify();
  const std::vector<Line> lines = linesOf(fileNamed(r, ".png").lines);
  // Three lines, not four: no known list is passed, so there is none about the fingerprint.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "文件内记录：模拟数据，用途「教学演示」，种子 ST-2026-0002，校验码 " + stored + "，设备序列号 SN900731");
  // Built from the edited seed and the untouched manifest values, which is what the verifier has
  // to arrive at from the records in the file.
  const std::string recomputed = checkCode("stats", e.manifest["module"]["algoVersion"].get<std::string>(), "ST-2026-0002",
                                           e.manifest["paramsHash"].get<std::string>(), e.manifest["numericHash"].get<std::string>());
  // If the seed had no influence on the code, the comparison that follows would prove nothing.
  ASSERT_NE(recomputed, stored);
  EXPECT_EQ(lines[1], (Line{"bad", "校验码对不上：按文件内的记录应为 " + recomputed + "，文件里写的是 " + stored + "。记录被改过"}));
  // The pixels are untouched, so the manifest check sees the same image under another hash.
  EXPECT_EQ(lines[2], (Line{"bad", "与清单里的哈希不一致，但图像指纹相符：内容看起来没变，文件被另存或改过文件内记录"}));
  // The three are the check code, the hash of the PNG and the count line of the manifest. Index 0
  // holds the warning about simulated files.
  EXPECT_EQ(linesOf(r.summary)[1], (Line{"bad", "发现 3 处对不上的地方，见各文件下的说明"}));
}

TEST(VerifyFiles, StrippedPngIsRecognisedOnlyByAKnownFingerprint) {
  const FigureExport& e = statsExport();
  const Bytes stripped = resavedPng(Files::of(e).get(".png"), {});
  const Line noRecord{"warn", "文件内没有本工具的来源记录。可能不是本工具导出的，也可能被另存、截图或压缩过"};

  const VerifiedFile unknown = verifyOne("figure.png", stripped);
  EXPECT_EQ(unknown.origin, "unknown");
  EXPECT_EQ(linesOf(unknown.lines), std::vector<Line>{noRecord});

  const std::string known = imageKnown(e);
  // "img:" plus 16 digits. A shorter value would be ignored by the matcher and make the rest of
  // the test meaningless.
  ASSERT_EQ(known.size(), 20u);
  // A fingerprint differing in 4 bits still matches; "img:0" (too short to mean anything) never does.
  std::string nearby = known;
  // Changing one hexadecimal digit flips at most 4 bits, so the result stays within the limit: 0
  // to f flips 4, 7 to f flips 1.
  nearby.back() = nearby.back() == 'f' ? '0' : 'f';
  // The second list starts with an entry that is no fingerprint, to show that it is passed over
  // and the search goes on.
  for (const std::vector<std::string>& list : {std::vector<std::string>{known}, std::vector<std::string>{"x", nearby}}) {
    const VerifiedFile recognised = verifyOne("figure.png", stripped, list);
    EXPECT_EQ(recognised.origin, "simulated");
    EXPECT_EQ(linesOf(recognised.lines),
              (std::vector<Line>{noRecord, {"bad", "图像指纹与本机导出过的一张模拟图相符：这是去掉了记录的模拟图"}}));
  }
  // Too short, empty, or without the prefix: none of these may turn a file of unknown origin into
  // a simulated one.
  for (const char* bogus : {"img:0", "img:", "img:0000", "0000000000000000"}) {
    EXPECT_EQ(verifyOne("figure.png", stripped, {bogus}).origin, "unknown") << bogus;
  }

  // With its manifest: the hash differs but the image is the same one.
  Files files = Files::of(e);
  files.get(".png") = stripped;
  const VerifyReport r = files.verify({known});
  // The manifest line comes last, behind the missing record and the recognised fingerprint.
  EXPECT_EQ(linesOf(fileNamed(r, ".png").lines).back(),
            (Line{"bad", "与清单里的哈希不一致，但图像指纹相符：内容看起来没变，文件被另存或改过文件内记录"}));
}

TEST(VerifyFiles, MeasuredClaimDoesNotHideAKnownSimulatedImage) {
  const FigureExport& e = statsExport();
  // A complete claim of measured data with an invented check code, placed over the pixels of a
  // simulated figure.
  const PngTextMap measured = {{"tsy:data_origin", "measured"},
                               {"tsy:source_name", "plate.xlsx"},
                               {"tsy:source_sha256", std::string(64, 'a')},
                               {"tsy:check_code", "AAAA-BBBB"}};
  const Bytes png = resavedPng(Files::of(e).get(".png"), measured);
  // The source hash is shortened to its first 16 digits followed by an ellipsis.
  const Line claim{"info", "文件内记录：实测数据分析，原件「plate.xlsx」，原件 SHA-256 aaaaaaaaaaaaaaaa…，校验码 AAAA-BBBB"};
  const VerifiedFile plain = verifyOne("m.png", png);
  EXPECT_EQ(plain.origin, "measured");
  EXPECT_EQ(linesOf(plain.lines), std::vector<Line>{claim});

  const VerifiedFile caught = verifyOne("m.png", png, {imageKnown(e)});
  // The fingerprint overrides the stated origin, but the claim itself stays in the report as the
  // first line.
  EXPECT_EQ(caught.origin, "simulated");
  EXPECT_EQ(linesOf(caught.lines),
            (std::vector<Line>{claim, {"bad", "文件内记录写着实测数据分析，但图像指纹与本机导出过的一张模拟图相符：这是改了记录的模拟图"}}));
}

TEST(VerifyFiles, ManifestCrossCheck) {
  const FigureExport& e = statsExport();
  const std::string manifestName = e.baseName + ".manifest.json";
  const std::string listed = std::to_string(e.files.size() - 1);
  // One less than listed, because in both halves of this test exactly one listed file is gone or
  // changed.
  const std::string given = std::to_string(e.files.size() - 2);

  Files missing = Files::of(e);
  missing.drop("_tests.csv");
  const VerifyReport m = missing.verify();
  // A missing file is a warning and not an error: the files that are there still agree with the
  // manifest.
  EXPECT_EQ(linesOf(fileNamed(m, ".manifest.json").lines).back(),
            (Line{"warn", "清单列了 " + listed + " 个文件：" + given + " 个核对一致，1 个没有一起提供"}));
  EXPECT_EQ(linesOf(m.summary).back(),
            (Line{"warn", "已提供的文件哈希一致，但导出清单中另有 1 个文件未一起提供，无法确认完整导出包"}));

  Files edited = Files::of(e);
  Bytes& csv = edited.get("_data.csv");
  // Picks a digit that is sure to differ from the present one and keeps the length. The spot is
  // near the end, away from the header that states the origin.
  csv[csv.size() - 5] = csv[csv.size() - 5] == '1' ? '2' : '1';
  const VerifyReport d = edited.verify();
  EXPECT_EQ(linesOf(fileNamed(d, "_data.csv").lines).back(),
            (Line{"bad", "与清单「" + manifestName + "」里记录的哈希不一致：导出后被改过"}));
  EXPECT_EQ(linesOf(fileNamed(d, ".manifest.json").lines).back(),
            (Line{"bad", "清单列了 " + listed + " 个文件：" + given + " 个核对一致，1 个与清单不一致"}));
  // One edit gives 2 Bad lines, one at the table and one at the manifest. All files still count as
  // simulated, and nothing about completeness is added.
  EXPECT_EQ(linesOf(d.summary), (std::vector<Line>{{"warn", std::to_string(e.files.size()) + " 个文件是模拟数据，不能当作实验结果使用"},
                                                   {"bad", "发现 2 处对不上的地方，见各文件下的说明"}}));
}

TEST(VerifyFiles, SvgWithoutItsStatement) {
  std::string svg = textOf(Files::of(statsExport()).get(".svg"));
  // Both languages have to go, so that neither statement remains in the drawing while the
  // provenance record stays.
  for (const std::string_view statement : {std::string_view("模拟数据，非实验结果"), std::string_view("Simulated data, not experimental results")}) {
    // Searches again from the start after each replacement. The loop ends because "x" does not
    // contain the statement.
    for (std::size_t at = svg.find(statement); at != std::string::npos; at = svg.find(statement)) {
      svg.replace(at, statement.size(), "x");
    }
  }
  const VerifiedFile f = verifyOne("a.svg", bytesOf(svg));
  // The origin comes from the record, which is still there. That contradiction with the drawing is
  // what makes the last line Bad.
  EXPECT_EQ(f.origin, "simulated");
  EXPECT_EQ(linesOf(f.lines).back(), (Line{"bad", "来源记录写着模拟数据，但图内的模拟声明已经不在了：这张图被改过"}));
  EXPECT_EQ(linesOf(verifyOne("b.svg", bytesOf("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>")).lines),
            (std::vector<Line>{{"warn", "SVG 里没有本工具的来源记录"}}));
}

Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<ZipEntry> entries;
  for (const auto& [name, text] : files) {
    // The entry refers to the text without copying it, so files has to live until writeZip
    // returns.
    entries.push_back({name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
  }
  return writeZip(entries, 6, kAt);
}

// A workbook as a spreadsheet program saves it: sheets that point into shared strings.
Bytes sharedStringWorkbook(const std::string& provenanceName, const std::vector<std::string>& strings) {
  // The strings are wrapped in rich-text runs, so a reader has to look below si for the text.
  std::string shared = "<?xml version=\"1.0\"?><sst xmlns=\"x\">";
  for (const std::string& s : strings) shared += "<si><r><t>" + s + "</t></r></si>";
  shared += "</sst>";
  // The data sheet points to strings 0 and 1 by index, so strings needs at least two entries. 2.5
  // is a plain number without t="s".
  std::string data = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                     "<c r=\"C1\"><v>2.5</v></c></row></sheetData></worksheet>";
  std::string notes = "<worksheet><sheetData><row r=\"1\">";
  // The remaining strings go to the second sheet. What a test places from index 2 on therefore
  // stands in the sheet called provenanceName.
  for (std::size_t i = 2; i < strings.size(); ++i) notes += "<c t=\"s\"><v>" + std::to_string(i) + "</v></c>";
  notes += "</row></sheetData></worksheet>";
  // One relationship target is relative and the other starts at the package root, so both ways of
  // writing a path are followed.
  return zipOf({{"[Content_Types].xml", "<Types/>"},
                {"xl/workbook.xml", "<workbook xmlns:r=\"rel\"><sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/>"
                                    "<sheet name=\"" + provenanceName + "\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                                               "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>"},
                {"xl/sharedStrings.xml", shared},
                {"xl/worksheets/sheet1.xml", data},
                {"xl/worksheets/sheet2.xml", notes}});
}

TEST(VerifyFiles, ZipArchives) {
  // The statement is string 2 and the serial number string 3, so both stand in the provenance
  // sheet, reachable only through the shared strings.
  const VerifiedFile saved = verifyOne("resaved.xlsx", sharedStringWorkbook("来源说明", {"组", "data_origin", "模拟数据，非实验结果 · SIMULATED", "设备序列号：SN900731"}));
  EXPECT_EQ(saved.kind, "table");
  EXPECT_EQ(saved.origin, "simulated");
  EXPECT_EQ(linesOf(saved.lines), (std::vector<Line>{{"info", "工作簿内含模拟来源记录与设备序列号 SN900731"}}));

  // A measured workbook: data_origin and even the statement in a data sheet do not make it simulated.
  const VerifiedFile measured = verifyOne("analysis.xlsx", sharedStringWorkbook("说明", {"data_origin", "模拟数据，非实验结果", "实测数据分析"}));
  EXPECT_EQ(measured.origin, "unknown");
  EXPECT_EQ(linesOf(measured.lines), (std::vector<Line>{{"info", "表格或数据包；是否与导出时一致，要和导出清单一起核对"}}));

  struct Project {
    const char* track;
    const char* origin;
    const char* label;
  };
  // The track alone decides the origin. A plan has no data behind it that could be called measured
  // or simulated, so it stays unknown.
  for (const Project p : {Project{"measurement", "measured", "实测分析"}, Project{"plan", "unknown", "图版"},
                          Project{"simulation", "simulated", "教学模拟"}}) {
    const VerifiedFile f = verifyOne("a.tsyproj", zipOf({{"project.json", json{{"track", p.track}}.dump()}}));
    EXPECT_EQ(f.kind, "project");
    EXPECT_EQ(f.origin, p.origin);
    EXPECT_EQ(linesOf(f.lines), (std::vector<Line>{{"info", "工程文件（" + std::string(p.label) + "），用「打开工程」载入后可重算"}}));
  }

  const VerifiedFile other = verifyOne("photos.zip", zipOf({{"a.txt", "hello"}}));
  EXPECT_EQ(other.kind, "table");
  EXPECT_EQ(other.origin, "unknown");
  EXPECT_EQ(linesOf(other.lines), (std::vector<Line>{{"info", "表格或数据包；是否与导出时一致，要和导出清单一起核对"}}));
}

TEST(VerifyFiles, PlainFilesAndInstrumentFiles) {
  // The extension in capitals must be recognised as a table too; the .dat file further down shows
  // the fallback kind.
  const VerifiedFile csv = verifyOne("values.CSV", bytesOf("group,value\nA,1\n"));
  EXPECT_EQ(csv.kind, "table");
  EXPECT_EQ(csv.origin, "unknown");
  EXPECT_EQ(linesOf(csv.lines), (std::vector<Line>{{"info", "文件里没有来源记录；是否与导出时一致，要和导出清单一起核对"}}));
  EXPECT_EQ(verifyOne("values.dat", bytesOf("1 2 3\n")).kind, "other");
  // Without a serial number the bracketed part of the line is left out altogether.
  EXPECT_EQ(linesOf(verifyOne("h.csv", bytesOf("# data_origin = Simulated\n1\n")).lines),
            (std::vector<Line>{{"info", "表头写明是模拟数据"}}));

  // The name alone makes this an instrument file, as the content is an ordinary table without
  // marks. The missing serial number is shown as 未写.
  const VerifiedFile itc = verifyOne("run.itc", bytesOf("time,power\n0,1\n"));
  EXPECT_EQ(itc.kind, "instrument");
  EXPECT_EQ(itc.origin, "unknown");
  EXPECT_EQ(linesOf(itc.lines),
            (std::vector<Line>{{"info", "仪器可读文件：MicroCal 等温滴定量热原始热流文件 (.itc)（MicroCal 原始热流指令与滴定轨迹，Device_SN=未写）"},
                               {"info", "该仪器文件内未检出本模拟器的哨兵序列号或模拟声明"}}));

  // Mixes both header styles: semicolon-separated pairs for seed and check code, and tab-separated
  // fields for the instrument. The model has to keep its inner spaces and stop at the tab.
  const VerifiedFile plate = verifyOne("p.plate.txt", bytesOf("##BLOCKS= 1\r\n# data_origin=simulated; device_sn=SN900731; seed=DR-2026-0001; check=ABCD-EFGH\r\n"
                                                             "~Instrument:\tMolecular Devices SpectraMax M5\tSerialNumber:\tSN900731\r\n"));
  EXPECT_EQ(plate.origin, "simulated");
  EXPECT_EQ(linesOf(plate.lines).back(),
            (Line{"warn", "检出模拟来源标记与哨兵设备序列号 SN900731（对标机型：Molecular Devices SpectraMax M5），种子 DR-2026-0001，校验码 ABCD-EFGH"
                          "：这是模拟器生成的机器文件，不能当作真实实验结果"}));

  const VerifiedFile settings = verifyOne("settings.json", bytesOf("{\"a\": 1}"));
  EXPECT_EQ(settings.kind, "other");
  EXPECT_EQ(linesOf(settings.lines), (std::vector<Line>{{"info", "JSON 文件，不是本工具的导出清单"}}));
}

// Broken files of every kind: each gets its line and the run goes on.
TEST(VerifyFiles, DamagedFilesGetTheirLine) {
  const FigureExport& e = statsExport();
  Files files = Files::of(e);
  const Bytes& png = files.get(".png");
  const Bytes& xlsx = files.get(".xlsx");
  // Starts with a plausible signature and is padded to 128 bytes, so that the failure comes from
  // the directory and not from a short file.
  Bytes abif = {'A', 'B', 'I', 'F', 0, 101};
  abif.resize(128, 0);
  abif[21] = 5;  // five entries at offset 0: not a directory
  // Intact chunks whose header promises 100000 x 100000 pixels: refused before decoding.
  const Bytes hugePng = withChunk(resavedPng(png, {}), "IHDR", [](Bytes& ihdr) {
    // In IHDR the width comes first and the height four bytes later. withChunk corrects the CRC,
    // so the size itself is what gets refused.
    writeU32(ihdr, 0, 100000);
    writeU32(ihdr, 4, 100000);
  });
  // Intact chunks, but half of the pixel data is gone.
  const Bytes cutPixels = withChunk(png, "IDAT", [](Bytes& idat) { idat.resize(idat.size() / 2); });
  const Line noRecord{"warn", "文件内没有本工具的来源记录。可能不是本工具导出的，也可能被另存、截图或压缩过"};
  const std::string code = e.manifest["checkCode"].get<std::string>();
  Bytes deep = bytesOf("{\"a\":");
  // 100000 open brackets: the parser must neither exhaust the stack nor abort the run, just report
  // bad JSON.
  deep.insert(deep.end(), 100000, '[');

  struct Case {
    const char* name;
    Bytes bytes;
    const char* kind;
    std::vector<Line> lines;
  };
  // A failure adds a line and does not replace earlier ones. pixels.png shows this: its record and
  // check code are read before decoding fails. Files that fail before they are recognised keep the
  // kind "other".
  const std::vector<Case> cases = {
      {"cut.png", Bytes(png.begin(), png.begin() + 100), "png", {{"bad", "PNG 结构损坏，读不出文件内的记录"}, noRecord}},
      {"huge.png", hugePng, "png", {noRecord, {"bad", "读不了：图片尺寸 100000 × 100000 像素超过上限，不解码"}}},
      {"pixels.png", cutPixels, "png",
       {{"info", "文件内记录：模拟数据，用途「教学演示」，种子 ST-2026-0001，校验码 " + code + "，设备序列号 SN900731"},
        {"ok", "校验码与文件内的模块、算法版本、种子、参数哈希、数值哈希相符"},
        {"bad", "读不了：这个文件读不成图片。支持 PNG、JPEG 及 8/16-bit 无压缩/Deflate 科学 TIFF"}}},
      {"cut.json", bytesOf("{\"format\": \"tsy-manifest/1\", "), "other", {{"bad", "读不了：JSON 格式有误，解析不了"}}},
      {"deep.json", deep, "other", {{"bad", "读不了：JSON 格式有误，解析不了"}}},
      {"cut.xlsx", Bytes(xlsx.begin(), xlsx.begin() + static_cast<std::ptrdiff_t>(xlsx.size() / 2)), "other",
       {{"bad", "读不了：ZIP 包损坏，读不出里面的文件"}}},
      {"bad.ab1", abif, "other", {{"bad", "读不了：ABIF 目录不在文件范围内，文件可能不完整"}}},
      {"bad.fcs", bytesOf("FCS3.1    " + std::string(6, ' ') + "58" + std::string(4, ' ') + "9999" +
                          std::string(32, ' ') + "|$PAR|1|"), "other",
       {{"bad", "读不了：TEXT 段的位置不对，文件可能不完整"}}},
      {"bad.tif", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "other",
       {{"bad", "读不了：TIFF 文件头损坏，读不出第一个图像目录"}}},
      {"empty.bin", {}, "other", {{"info", "文件里没有来源记录；是否与导出时一致，要和导出清单一起核对"}}},
      {"\xFF\xFEname.bin", Bytes{0xFF, 0xC0, 0x80, 0xED, 0xA0, 0x80}, "other",
       {{"info", "文件里没有来源记录；是否与导出时一致，要和导出清单一起核对"}}},
  };
  std::vector<VerifyInput> inputs;
  // The spans point into cases, which is const and outlives the call.
  for (const Case& c : cases) inputs.push_back({c.name, c.bytes});
  const VerifyReport r = verifyFiles(inputs, {});
  // All damaged files go through one call, so a single exception that escaped would lose the
  // results of the others.
  ASSERT_EQ(r.files.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(r.files[i].kind, cases[i].kind) << cases[i].name;
    EXPECT_EQ(linesOf(r.files[i].lines), cases[i].lines) << cases[i].name;
  }
  // FF and FE are not valid in UTF-8, and each becomes one replacement character.
  EXPECT_EQ(r.files.back().name, "\xEF\xBF\xBD\xEF\xBF\xBDname.bin");
  // The JSON library throws on invalid UTF-8, so this shows that no broken byte from a name or
  // content reached the report.
  EXPECT_NO_THROW(toJson(r).dump());
}

TEST(VerifyFiles, AtMostSixtyFilesAndNoFiles) {
  const Bytes csv = bytesOf("a,b\n1,2\n");
  // The inputs share one buffer, since equal names and contents do not matter for the limit.
  std::vector<VerifyInput> inputs(61, VerifyInput{"x.csv", csv});
  inputs.back().bytes = {};  // the 61st is never read
  const VerifyReport r = verifyFiles(inputs, {});
  EXPECT_EQ(r.files.size(), 60u);
  // The note about files left out stands last in the summary, after the one about the absent
  // manifest.
  EXPECT_EQ(linesOf(r.summary).back(), (Line{"warn", "一次最多核对 60 个文件：另有 1 个没有核对"}));
  EXPECT_EQ(linesOf(verifyFiles({}, {}).summary), (std::vector<Line>{{"info", "没有文件"}}));
  // A single unmarked table leaves nothing to count, so the note about the absent manifest is the
  // whole summary.
  EXPECT_EQ(linesOf(verifyFiles(std::span(inputs).first(1), {}).summary),
            (std::vector<Line>{{"info", "没有提供导出清单（.manifest.json）：只能读出文件自己写的来源，不能确认导出后有没有改动"}}));
}

TEST(VerifyFiles, EngineRequest) {
  Dispatcher dispatcher(Language::Zh);
  const FigureExport& e = statsExport();
  const OutputFile& png = e.files.front();
  // Sends one file as base64 text and the other as JSON binary, since a request may carry either.
  // The number 42 among the known fingerprints must be ignored and not fail the request.
  EngineRequest request{7, "verify", {{"files", json::array({{{"name", png.name}, {"bytes", base64(png.bytes)}},
                                                            {{"name", "b.csv"}, {"bytes", json::binary(Bytes{'1', ',', '2'})}}})},
                                      {"known", json::array({imageKnown(e), 42})}}};
  const EngineResponse ok = dispatcher.handle(request);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.kind, "verify");
  EXPECT_EQ(ok.result["files"].size(), 2u);
  EXPECT_EQ(ok.result["files"][0]["kind"], "png");
  // Without a manifest in the request the fingerprint line is the last of the PNG's three lines.
  EXPECT_EQ(ok.result["files"][0]["lines"][2], (json{{"verdict", "info"}, {"text", "图像指纹与本机导出记录相符"}}));
  EXPECT_EQ(ok.result["files"][1]["sha256"], sha256Hex(std::string_view("1,2")));
  EXPECT_EQ(ok.result["summary"][0]["verdict"], "warn");

  // Contents that cannot be decoded fail the whole request, unlike a damaged file, and the message
  // names the file.
  request.payload = {{"files", json::array({{{"name", "a"}, {"bytes", "not base64!"}}})}};
  EXPECT_EQ(dispatcher.handle(request).error, "文件「a」的内容不是有效的字节数据");
  // A list of the wrong type is refused as well, with its own message.
  request.payload = {{"files", "a.png"}};
  EXPECT_EQ(dispatcher.handle(request).error, "校验请求里的文件列表不对");
}

}  // namespace
}  // namespace tsy
