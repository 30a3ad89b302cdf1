// Labels and detail lines of the instrument formats the sniffer recognises; {0}… are filled
// by fillTemplate.
#pragma once

namespace tsy::instrument_texts {

inline constexpr const char* kAbifLabel = "ABIF v1.01 毛细管测序谱图 (.ab1)";
// The numbers in braces are argument positions, so the caller has to pass bases, sample points and
// serial number in this order. Renumbering a slot here alone would put a value beside the wrong
// unit.
inline constexpr const char* kAbifDetail = "{0} bp 碱基序列，4 通道毛细管轨迹（{1} 采样点），机器序列号 MCHN_1={2}";
inline constexpr const char* kFcsLabel = "{0} 流式细胞标准事件流 (.fcs)";
// {2} and {3} stand side by side with nothing between them, so a separator, where one is wanted,
// has to come in with the text for {3}.
inline constexpr const char* kFcsDetail = "{0} 个细胞事件 × {1} 通道（{2}{3}），$CYTSN={4}";
inline constexpr const char* kOmeTiffLabel = "OME-TIFF 科学显微图像 (.ome.tif)";
inline constexpr const char* kTiffLabel = "TIFF 图像 (.tif)";
// {6} follows the closing bracket directly and has no words of its own, so an empty text there
// still leaves a complete sentence. That suits an optional part.
inline constexpr const char* kTiffDetail = "{0}×{1} px · {2}-bit (C={3}, Z={4}, T={5}){6}，Microscope SerialNumber={7}";
// Brings its own full-width brackets, so it can fill {6} of kTiffDetail and leave no empty pair
// behind when there is no scale.
inline constexpr const char* kTiffScale = "（标尺 {0} µm/px）";
inline constexpr const char* kNiftiLabel = "NIfTI-1 医学体素影像 (.nii)";
inline constexpr const char* kNiftiDetail = "体素矩阵 {0}（{1} mm），头记录 descrip=\"{2}\"";
inline constexpr const char* kRdmlLabel = "RDML 1.2 实时荧光定量 PCR 交换包 (.rdml)";
inline constexpr const char* kRdmlDetail = "共 {0} 个反应孔扩增/熔解轨迹，仪器标签=\"{1}\"";
inline constexpr const char* kMzmlLabel = "HUPO-PSI mzML 1.1.0 质谱标准文件 (.mzML)";
inline constexpr const char* kMzmlDetail = "{0} 张质谱扫描 + {1} 条色谱轨迹，MS:1000529 序列号={2}";
inline constexpr const char* kAtfLabel = "Axon Text File v1.0 电生理波形 (.atf)";
inline constexpr const char* kAtfDetail = "{0} 条电生理 Sweep × {1} 采样点，DeviceSerial={2}";
inline constexpr const char* kItcLabel = "MicroCal 等温滴定量热原始热流文件 (.itc)";
// The test for run.itc expects this sentence word for word, with 未写 in {0} because that file
// states no serial number.
inline constexpr const char* kItcDetail = "MicroCal 原始热流指令与滴定轨迹，Device_SN={0}";
inline constexpr const char* kUnicornLabel = "UNICORN / ChromLab 多通道层析曲线 (.unicorn.csv)";
inline constexpr const char* kUnicornDetail = "多波长紫外/电导/梯度洗脱曲线，Instrument_Serial={0}";
inline constexpr const char* kSensorgramLabel = "SPR / BLI 分子互作传感图矩阵 (.sensorgram.txt)";
inline constexpr const char* kSensorgramDetail = "多浓度循环对齐传感图轨迹，SerialNumber={0}";
inline constexpr const char* kXponentLabel = "Luminex xPONENT 多重微球批次文件 (.xponent.csv)";
inline constexpr const char* kXponentDetail = "xMAP 多因子荧光中位数与微球计数块，SN={0}";
inline constexpr const char* kPlateLabel = "SoftMax Pro / Gen5 微孔板读数块 (.plate.txt)";
inline constexpr const char* kPlateDetail = "微孔板原始读数矩阵块（##BLOCKS= 1），SerialNumber={0}";
inline constexpr const char* kWaveLabel = "Seahorse Wave 细胞能量代谢通量表 (.wave.csv)";
inline constexpr const char* kWaveDetail = "OCR / ECAR 时序速率导出表，Instrument Serial={0}";
inline constexpr const char* kBedGraphLabel = "IGV / UCSC 基因组定量信号轨道 (.bedGraph)";
inline constexpr const char* kBedGraphDetail = "基因组连续信号区间轨道，device_sn={0}";

// Reading failures of the binary formats.
inline constexpr const char* kAbifDirectory = "ABIF 目录不在文件范围内，文件可能不完整";
inline constexpr const char* kAbifEntries = "ABIF 目录的条目数不对：{0}";
inline constexpr const char* kFcsTooShort = "文件太短，不是 FCS 文件";
inline constexpr const char* kFcsVersion = "不支持的 FCS 版本：{0}";
// Shown after the prefix 读不了： in the report, so it has to read well as the second half of a line.
// The damaged-file test pins the wording.
inline constexpr const char* kFcsText = "TEXT 段的位置不对，文件可能不完整";
inline constexpr const char* kTiffHeader = "TIFF 文件头损坏，读不出第一个图像目录";

}  // namespace tsy::instrument_texts
