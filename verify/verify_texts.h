// Every text a verification report can show, in the program's vocabulary; {0}… are filled by
// fillTemplate. Kept in one place so the page's dictionary can give each its English twin.
#pragma once

namespace tsy::verify_texts {

// Reading failures.
inline constexpr const char* kUnreadable = "读不了：{0}";
// The unit is part of the text, so {0} takes megabytes: a limit of 256ull << 20 bytes reads as
// 256.
inline constexpr const char* kTooLarge = "文件超过这类文件的上限 {0} MB，没有往下读";
inline constexpr const char* kNotJson = "JSON 格式有误，解析不了";
inline constexpr const char* kZipDamaged = "ZIP 包损坏，读不出里面的文件";
inline constexpr const char* kImageTooLarge = "图片尺寸 {0} × {1} 像素超过上限，不解码";

// Shared fill-ins.
inline constexpr const char* kNotWritten = "未写";
inline constexpr const char* kNone = "无";
inline constexpr const char* kUnknownTime = "未知";
inline constexpr const char* kSimulatedWord = "模拟数据";
inline constexpr const char* kMeasuredWord = "实测数据分析";
// Opens with its own comma, so it can follow a sentence directly, and leaving it out strands no
// punctuation.
inline constexpr const char* kDeviceSnPart = "，设备序列号 {0}";

// PNG.
inline constexpr const char* kPngBroken = "PNG 结构损坏，读不出文件内的记录";
// {3} and {4} follow the check code with nothing between, so whatever fills them must bring its
// own punctuation, as kInstrumentPart and kDeviceSnPart do.
inline constexpr const char* kPngSimulated = "文件内记录：模拟数据，用途「{0}」，种子 {1}，校验码 {2}{3}{4}";
inline constexpr const char* kBoardSeed = "（图版，无单一种子）";
inline constexpr const char* kInstrumentPart = "，对标仪器 {0}";
// Names the fields the check code covers; the wording has to stay in step with how the code is
// computed.
inline constexpr const char* kCheckCodeMatches = "校验码与文件内的模块、算法版本、种子、参数哈希、数值哈希相符";
// Order matters: {0} is the code expected from the record, {1} the one written in the file.
inline constexpr const char* kCheckCodeDiffers = "校验码对不上：按文件内的记录应为 {0}，文件里写的是 {1}。记录被改过";
// The ellipsis after {1} presents the SHA-256 as shortened, so a full hash there would read
// wrongly.
inline constexpr const char* kPngMeasured = "文件内记录：实测数据分析，原件「{0}」，原件 SHA-256 {1}…，校验码 {2}";
inline constexpr const char* kPngNoRecord =
    "文件内没有本工具的来源记录。可能不是本工具导出的，也可能被另存、截图或压缩过";
// This and the next two texts share one finding, a known fingerprint, and differ by what the
// file's record says: nothing, measured data, or no contradiction.
inline constexpr const char* kFingerprintStripped = "图像指纹与本机导出过的一张模拟图相符：这是去掉了记录的模拟图";
inline constexpr const char* kFingerprintRelabelled =
    "文件内记录写着实测数据分析，但图像指纹与本机导出过的一张模拟图相符：这是改了记录的模拟图";
inline constexpr const char* kFingerprintKnown = "图像指纹与本机导出记录相符";

// SVG.
inline constexpr const char* kSvgNoRecord = "SVG 里没有本工具的来源记录";
// {0} takes a whole phrase for the origin, such as kSimulatedWord; {2} is an optional tail that
// brings its own comma.
inline constexpr const char* kSvgRecord = "文件内记录：{0}，校验码 {1}{2}";
inline constexpr const char* kSvgStatementKept = "图内的模拟声明还在";
inline constexpr const char* kSvgStatementGone = "来源记录写着模拟数据，但图内的模拟声明已经不在了：这张图被改过";

// JSON and manifests.
inline constexpr const char* kManifest = "导出清单：{0}，校验码 {1}{2}，导出于 {3}";
inline constexpr const char* kOtherJson = "JSON 文件，不是本工具的导出清单";

// ZIP archives.
inline constexpr const char* kProject = "工程文件（{0}），用「打开工程」载入后可重算";
// These three words are the kinds of project that can fill {0} in kProject.
inline constexpr const char* kProjectMeasured = "实测分析";
inline constexpr const char* kProjectPlan = "图版";
inline constexpr const char* kProjectSimulation = "教学模拟";
// {0} directly follows the word for record, so its filler starts with a conjunction, as
// kWithDeviceSn does.
inline constexpr const char* kWorkbookSimulated = "工作簿内含模拟来源记录{0}";
inline constexpr const char* kWithDeviceSn = "与设备序列号 {0}";
inline constexpr const char* kTableOrPackage = "表格或数据包；是否与导出时一致，要和导出清单一起核对";

// Instrument files.
inline constexpr const char* kInstrumentFile = "仪器可读文件：{0}（{1}）";
// The four slots touch each other, and the fragments below carry their own joining words or
// punctuation, so absent ones can be empty. With only seed 7 the start reads "检出模拟来源标记，种子 7：".
inline constexpr const char* kInstrumentSimulated =
    "检出模拟来源标记{0}{1}{2}{3}：这是模拟器生成的机器文件，不能当作真实实验结果";
inline constexpr const char* kWithSentinel = "与哨兵设备序列号 {0}";
inline constexpr const char* kModelPart = "（对标机型：{0}）";
inline constexpr const char* kSeedPart = "，种子 {0}";
inline constexpr const char* kCheckPart = "，校验码 {0}";
// Says only that no marker was detected, not that the data is real.
inline constexpr const char* kInstrumentClean = "该仪器文件内未检出本模拟器的哨兵序列号或模拟声明";

// Other files.
inline constexpr const char* kHeaderSimulatedSn = "表头写明是模拟数据（设备序列号 {0}）";
// A separate text for a header without a serial number, which avoids empty brackets.
inline constexpr const char* kHeaderSimulated = "表头写明是模拟数据";
inline constexpr const char* kNoRecord = "文件里没有来源记录；是否与导出时一致，要和导出清单一起核对";

// Manifest cross-check.
inline constexpr const char* kHashMatches = "与清单「{0}」里记录的哈希一致，导出后没有改动";
inline constexpr const char* kHashDiffersImageSame =
    "与清单里的哈希不一致，但图像指纹相符：内容看起来没变，文件被另存或改过文件内记录";
inline constexpr const char* kHashDiffers = "与清单「{0}」里记录的哈希不一致：导出后被改过";
// {2} and {3} are optional tails. Five files listed with three matching, one differing and one
// absent give "清单列了 5 个文件：3 个核对一致，1 个与清单不一致，1 个没有一起提供".
inline constexpr const char* kManifestCount = "清单列了 {0} 个文件：{1} 个核对一致{2}{3}";
inline constexpr const char* kManifestDiffering = "，{0} 个与清单不一致";
inline constexpr const char* kManifestMissing = "，{0} 个没有一起提供";

// Summary.
inline constexpr const char* kNoFiles = "没有文件";
inline constexpr const char* kSummarySimulated = "{0} 个文件是模拟数据，不能当作实验结果使用";
inline constexpr const char* kSummaryBad = "发现 {0} 处对不上的地方，见各文件下的说明";
inline constexpr const char* kSummaryIntact = "提供的文件与导出清单一致";
// Weaker than kSummaryIntact: the hashes agree, but {0} listed files were not supplied.
inline constexpr const char* kSummaryIncomplete =
    "已提供的文件哈希一致，但导出清单中另有 {0} 个文件未一起提供，无法确认完整导出包";
inline constexpr const char* kSummaryNoManifest =
    "没有提供导出清单（.manifest.json）：只能读出文件自己写的来源，不能确认导出后有没有改动";
// {0} is the limit and {1} the remainder: 62 files against a limit of 60 read as 60 and 2.
inline constexpr const char* kSummaryLeftOut = "一次最多核对 {0} 个文件：另有 {1} 个没有核对";

// Request-level failures.
inline constexpr const char* kBadFileList = "校验请求里的文件列表不对";
inline constexpr const char* kBadFileBytes = "文件「{0}」的内容不是有效的字节数据";

}  // namespace tsy::verify_texts
