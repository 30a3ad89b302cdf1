// The catalogue lines of all 75 modules, in catalogue order: id, names, summaries, seed
// prefix and algorithm version. Schemas and presets come from each module's own meta.
#include "engine/catalogue/catalogue_lines.h"

namespace tsy {

// The master list of modules: catalogueMetas makes one meta per entry in this order, so moving an
// entry moves the module in the catalogue, and removing one makes its id unknown to findModuleMeta
// even if its factory remains. The vector is built on the first call and then shared by reference,
// so callers may keep references to its entries. Building it needs nothing from the modules
// themselves, which lets metaFor treat it as the fixed side of the join.
const std::vector<CatalogueLine>& catalogueLines() {
  // Values are positional: id, Chinese name, English name, seed prefix, algorithm version, Chinese
  // summary, English summary. In the "gel-na" entry, "GE" is the prefix and "0.1.0" the version.
  // Since each value is a string literal, two swapped values would still compile and simply show
  // up in the wrong field. Ids are unique, which findModuleMeta relies on because it returns the
  // first match. The two-letter prefixes are unique as well but cannot be worked out from the id:
  // "dose" has "DR", "fplc" has "AK" and "sets" has "VN", so compare a new one with the whole
  // column.
  static const std::vector<CatalogueLine> lines = {
      {"wb", "Western blot / Co-IP", "Western blot / Co-IP", "WB", "0.1.0", "展示免疫印迹与免疫共沉淀的多抗体蛋白条带及相对灰度定量。", "Simulate multi-antibody Western blot and Co-IP protein bands with relative densitometric quantification."},
      {"wb-membrane", "Western blot 整膜", "Western blot, whole membrane", "WM", "0.1.0", "模拟整张印迹膜的蛋白条带、分子量标尺与裁膜孵育成像。", "Simulate full-membrane Western blot bands, MW ladders, and cut-strip antibody probing."},
      {"gel-na", "核酸凝胶电泳", "Nucleic acid gel electrophoresis", "GE", "0.1.0", "展示琼脂糖凝胶电泳的核酸条带、分子量标尺与半定量结果。", "Visualize nucleic acid bands, molecular-size ladder, and semi-quantitative densitometry on agarose gels."},
      {"gel-protein", "蛋白胶染色", "Stained protein gel (SDS-PAGE)", "PG", "0.1.0", "展示 SDS-PAGE 染色蛋白胶的条带分布与目的蛋白纯度。", "Visualize protein band profiles and target purity on stained SDS-PAGE gels."},
      {"qpcr", "qRT-PCR", "qRT-PCR", "QP", "0.2.0", "展示实时荧光定量 PCR 扩增曲线、熔解曲线与相对表达定量。", "Simulate RT-qPCR amplification curves, melt curves, and relative expression quantification."},
      {"sanger-crispr", "Sanger 测序与基因编辑", "Sanger Chromatogram & CRISPR ICE", "SG", "0.2.0", "四色毛细管测序峰图、点突变杂合峰与 CRISPR 移码解卷积。", "Four-color capillary electropherograms, heterozygous point-mutation peaks, and CRISPR indel deconvolution."},
      {"dose", "细胞活力与 IC50", "Cell viability and IC50", "DR", "0.2.0", "展示药物剂量–反应活力曲线与四参数 IC50 拟合或增殖曲线。", "Visualize drug dose–response viability curves with 4PL IC50 fitting or longitudinal proliferation curves."},
      {"synergy", "联合用药协同", "Drug combination synergy", "SY", "0.2.0", "展示双药二维棋盘剂量反应抑制率矩阵与协同评分景观图。", "Simulate two-drug checkerboard dose–response inhibition matrices and synergy landscapes."},
      {"kinetics", "生化与结合动力学", "Biochemical & binding kinetics", "KN", "0.2.0", "展示酶促动力学、SPR/BLI 传感图与 CETSA 热位移曲线。", "Visualize Michaelis–Menten enzyme kinetics, SPR/BLI binding sensorgrams, and CETSA thermal shift curves."},
      {"pk", "药代动力学", "Pharmacokinetics (PK)", "PK", "0.2.0", "静脉/口服一室与二室血药浓度曲线、NCA 参数与组织分布。", "IV/oral 1- and 2-compartment plasma concentration-time profiles, NCA parameters, and tissue distribution."},
      {"lcms", "液质联用质谱", "LC-MS/MS XIC & Spectrum", "LC", "0.1.0", "UHPLC-HRMS 提取离子流色谱峰、同位素簇与二级碎裂谱。", "UHPLC-HRMS extracted ion chromatograms, MS1 isotopic envelopes, and HCD MS/MS spectra."},
      {"fplc", "蛋白纯化层析", "FPLC / AKTA Chromatography", "AK", "0.1.0", "ÄKTA 分子筛、亲和与离子交换层析多轨图谱与纯化表。", "Multi-trace ÄKTA SEC, affinity, and ion-exchange chromatograms with purification tables."},
      {"itc", "等温滴定量热", "Isothermal Titration Calorimetry", "IT", "0.1.0", "MicroCal 等温滴定量热功率峰、Wiseman 曲线与热力学参数。", "MicroCal ITC differential power spikes, Wiseman binding isotherms, and thermodynamic parameters."},
      {"luminex", "多重微球细胞因子", "Luminex Multiplex Cytokines", "LX", "0.1.0", "xMAP 12 重微球细胞因子 5PL 定量、聚类热图与差异统计。", "xMAP 12-plex bead-based 5PL cytokine quantitation, clustered heatmaps, and BH-FDR statistics."},
      {"northern", "Northern/Southern 印迹", "Northern & Southern Blot", "NB", "0.1.0", "Northern RNA与Southern基因组印迹杂交、rRNA内参与端粒定量", "Northern RNA and Southern genomic blot hybridization, rRNA loading controls, and telomere TRF quantitation."},
      {"emsa", "凝胶迁移阻滞 (EMSA)", "EMSA Gel Mobility Shift", "EM", "0.1.0", "非变性聚丙烯酰胺凝胶迁移阻滞、冷探针竞争、超迁移与Kd滴定", "Native PAGE mobility shift, cold competitor specificity, antibody supershift, and apparent Kd titration."},
      {"plate", "酶标：ELISA 与双荧光素酶", "Plate assays: ELISA and dual-luciferase", "PL", "0.2.0", "展示 ELISA 四参数标准曲线定量或双荧光素酶报告活性实验。", "Simulate 4PL standard-curve ELISA quantification or dual-luciferase reporter assays."},
      {"seahorse", "能量代谢（OCR / ECAR）", "Extracellular flux (OCR / ECAR)", "SH", "0.2.0", "展示细胞能量代谢 OCR 线粒体呼吸与 ECAR 糖酵解速率曲线。", "Simulate Seahorse OCR mitochondrial respiration and ECAR glycolytic flux kinetic profiles."},
      {"incucyte", "活细胞时序成像", "Live-Cell Time-Lapse (IncuCyte)", "IC", "0.2.0", "多时间点相差汇合度掩膜图与连续增殖/细胞毒动力学曲线。", "Multi-timepoint phase-contrast confluence masks and continuous proliferation/cytotoxicity kinetic curves."},
      {"immunofluorescence", "免疫荧光与共定位", "Immunofluorescence", "IF", "0.1.0", "展示多通道细胞免疫荧光染色、亚细胞定位与共定位定量。", "Visualize multi-channel cellular immunofluorescence, subcellular localization, and colocalization quantification."},
      {"fluorstain", "荧光功能染色", "Fluorescent functional stains", "FS", "0.1.0", "展示活/死、TUNEL、EdU、JC-1、ROS 荧光染色与定量。", "Visualize Live/Dead, TUNEL, EdU, JC-1, and ROS fluorescence staining assays and quantification."},
      {"confocal-z", "共聚焦三维层扫", "Confocal Z-Stack & Orthogonal", "CZ", "0.2.0", "共聚焦 Z-stack 最大强度投影、XZ/YZ 正交切面与共定位剖面。", "Confocal Z-stack maximum intensity projections, XZ/YZ orthogonal views, and colocalization profiles."},
      {"autophagy", "自噬流双标荧光", "mCherry-GFP-LC3 Autophagic Flux", "AU", "0.1.0", "串联双标 mCherry-GFP-LC3 溶酶体酸淬灭自噬体与自噬溶酶体流定量。", "Tandem mCherry-GFP-LC3 lysosomal acid-quenching quantification of autophagosomes and autolysosome flux."},
      {"tem", "透射电镜", "Transmission electron microscopy (TEM)", "TM", "0.1.0", "标尺校准（8000×–60000×）透射电镜超微结构与线粒体/自噬泡形态学定量。", "Scale-calibrated (8000x-60000x) TEM ultrastructure with mitochondrial and autophagic vacuole morphometry."},
      {"scratch", "划痕愈合", "Wound healing", "SC", "0.1.0", "展示相差显微细胞划痕愈合多时间点图像与迁移速率定量。", "Simulate multi-timepoint phase-contrast wound-healing images and cell migration rate quantification."},
      {"transwell", "Transwell 迁移与侵袭", "Cell migration and invasion", "TW", "0.1.0", "展示结晶紫染色 Transwell 迁移与 Matrigel 侵袭图像及多视野定量。", "Crystal-violet Transwell migration and Matrigel invasion micrographs with multi-FOV cell quantification."},
      {"colony", "克隆形成", "Colony formation", "CF", "0.1.0", "展示结晶紫染色平板克隆形成孔板图像、多复孔形成率（PE%）与存活分数（SF）。", "Displays crystal violet-stained clonogenic well plates, multi-replicate plating efficiency (PE%), and surviving fraction (SF)."},
      {"organoid", "类器官与3D肿瘤球药敏", "3D Organoid & Spheroid Assay", "OG", "0.1.0", "患者来源类器官与3D肿瘤球明场/活死荧光形态及IC50药敏定量", "Brightfield and live/dead fluorescence morphometry with 4PL IC50 profiling in patient-derived organoids and 3D tumor spheroids."},
      {"antibiotic", "抗菌药敏与抑菌圈", "Antibiotic MIC & Disk Diffusion", "AB", "0.1.0", "CLSI纸片扩散抑菌圈与96孔肉汤微量稀释MIC药敏折点判读", "CLSI disk diffusion inhibition zones and 96-well broth microdilution MIC breakpoint interpretation."},
      {"elispot", "免疫斑点实验 (ELISpot)", "ELISpot & FluoroSpot Assay", "EL", "0.1.0", "PVDF 膜单细胞细胞因子免疫斑点与双色多能性 FluoroSpot 定量。", "Single-cell PVDF membrane cytokine immunospot and dual-color polyfunctional FluoroSpot quantification."},
      {"virology", "病毒蚀斑与 TCID50", "Viral Plaque & TCID50 Titer", "VR", "0.1.0", "结晶紫六孔板病毒蚀斑计数与 96 孔病变 Reed-Muench 滴度测定。", "6-well crystal violet viral plaque counting and 96-well CPE Reed–Muench TCID50 titration."},
      {"flow", "流式细胞术", "Flow cytometry", "FC", "0.1.0", "展示多通道流式细胞术散点密度图、直方图与设门亚群统计。", "Visualize multi-channel flow cytometry density dot plots, histograms, and gated subpopulation statistics."},
      {"histology", "组织学染色", "Histology", "HS", "0.1.0", "展示组织病理 H&E 染色与免疫组化切片及 H-score 评分。", "Visualize histopathological H&E and IHC tissue sections with quantitative H-score grading."},
      {"specialstain", "特殊染色（明场）", "Special stains (brightfield)", "SS", "0.1.0", "展示 SA-β-gal 衰老、油红 O、Masson 及天狼星红偏振染色与定量。", "SA-beta-gal senescence, Oil Red O, Masson trichrome, and Picrosirius Red birefringence staining and morphometry."},
      {"mihc", "多重免疫组化", "Multiplex IHC (mIHC)", "MI", "0.2.0", "多光谱肿瘤免疫荧光合图、单通道拆分与细胞邻域距离定量。", "Multispectral tumor immunofluorescence composites, single-channel unmixing, and cellular neighborhood distance quantification."},
      {"ivis", "小动物活体成像", "In vivo imaging", "IV", "0.2.0", "展示小动物暗箱活体荧光/生物发光伪彩成像与校准光子通量定量。", "Dark-chamber in vivo bioluminescence/fluorescence pseudocolor imaging and calibrated photon-flux ROI quantification."},
      {"exvivo", "离体肿瘤照片", "Ex-vivo tumor photography", "EX", "0.2.0", "展示终点离体移植瘤分叶状大体标尺照、包膜微血管/切缘血迹及卡尺体积–湿重解耦定量。", "Displays macroscopic ruler-calibrated lobulated xenograft specimens, capsular microvessels/resection bloodstains, and caliper volume–wet weight decoupling quantification."},
      {"ultrasound", "小动物超声成像", "Small-animal ultrasound", "US", "0.2.0", "展示 30 MHz 小动物超声心动图（EF%/CO）与肿瘤多普勒血流成像。", "30 MHz preclinical echocardiography (EF%/CO) and color Doppler tumor perfusion imaging."},
      {"behavior", "动物行为学", "Behavioral assays", "BH", "0.2.0", "展示 Morris 水迷宫定位航行/空间探索与旷场实验轨迹、热图及定量。", "Morris water maze acquisition/probe trials and open-field tracking paths, occupancy heatmaps, and behavioral quantification."},
      {"ephys", "电生理与钙信号", "Electrophysiology & calcium imaging", "EP", "0.2.0", "展示全细胞膜片钳电流、动作电位、突触后电流及钙信号成像。", "Whole-cell patch-clamp currents, action potentials, postsynaptic currents, and calcium transients."},
      {"pdx", "PDX 建系传代与药效", "PDX Engraftment & Passaging", "PX", "0.1.0", "展示人源异种移植 P0–P3 传代加速、鼠源间质替代与 P3 药效评估。", "Simulates patient-derived xenograft (PDX) P0–P3 serial passaging acceleration, murine stromal replacement, and P3 expansion drug efficacy."},
      {"pet-mri", "小动物 PET/CT 与 MRI", "Small-Animal PET/CT & T2 MRI", "PM", "0.1.0", "小动物全身微焦点 PET/CT 代谢融合与颅脑 9.4T T2-MRI 定量。", "Whole-body small-animal micro-PET/CT metabolic fusion and high-field 9.4T cranial T2-MRI volumetry."},
      {"gait-pain", "步态分析与镇痛行为", "CatWalk Gait & Nociception", "GP", "0.1.0", "CatWalk 荧光玻璃跑道步态时空图谱与机械/热痛觉行为学定量。", "CatWalk fluorescent walkway spatio-temporal gait profiling and mechanical/thermal nociception assays."},
      {"toxicology", "脏器系数与肝肾毒理", "Organ Index & Serum Toxicology", "TX", "0.1.0", "展示小动物体内脏器系数、肝肾血清生化协方差与 ULN 安全警戒阈值。", "In vivo organ-to-body-weight coefficients, hepatorenal serum chemistry covariance, and ULN safety thresholds."},
      {"longitudinal", "动物纵向数据", "Longitudinal animal data", "LG", "0.1.0", "纵向重复测量曲线，计算肿瘤生长抑制率与混合效应交互检验。", "Longitudinal repeated-measures curves with tumor growth inhibition (TGI) and mixed-effects group × time interaction testing."},
      {"survival", "生存曲线", "Survival curve", "SV", "0.1.0", "生存资料模拟：Kaplan–Meier 曲线、Log-rank 检验与 Cox 风险比。", "Time-to-event survival simulation: Kaplan–Meier curves, log-rank tests, and Cox hazard ratios."},
      {"roc", "ROC 曲线", "ROC curve", "RC", "0.1.0", "多指标与机器学习分类模型的 ROC、PR、校准及决策曲线评估。", "ROC, PR, calibration, and decision curve evaluation for multi-marker and machine learning classifiers."},
      {"forest", "森林图", "Forest plot", "FP", "0.1.0", "多研究 Meta 分析与临床试验亚组交互作用森林图及漏斗图。", "Multi-study meta-analysis and clinical trial subgroup-interaction forest and funnel plots."},
      {"correlation", "相关性散点图", "Correlation scatter plot", "CR", "0.1.0", "双变量相关回归、Bland–Altman 一致性图与多变量相关热图。", "Bivariate correlation and regression, Bland–Altman agreement plots, and multivariate correlation heatmaps."},
      {"clinical", "临床预测模型", "Clinical prediction model", "CP", "0.1.0", "多因素 Logistic 预测模型，生成列线图、校准曲线与决策曲线。", "Multivariable logistic prediction model generating nomograms, calibration curves, and decision curves."},
      {"rcs", "限制性立方样条与竞争风险", "Restricted cubic spline & competing risks", "RS", "0.1.0", "限制性立方样条非线性剂量–反应拟合与竞争风险累积发生率分析。", "Restricted cubic spline nonlinear dose–response modeling and competing-risk cumulative incidence analysis."},
      {"mr", "孟德尔随机化", "Mendelian randomization", "MR", "0.1.0", "两样本孟德尔随机化因果推断、多效性检验与留一法敏感性分析。", "Two-sample Mendelian randomization causal inference, pleiotropy diagnostics, and leave-one-out sensitivity analysis."},
      {"omics", "组学图", "Omics plots", "OM", "0.1.0", "生成差异组学火山图、聚类热图与通路富集气泡图。", "Generate differential omics volcano plots, clustered expression heatmaps, and pathway enrichment bubble plots."},
      {"pca", "PCA 样本图", "PCA of samples", "PC", "0.1.0", "生成多组样本的主成分得分图、碎石图与样本相关性热图。", "Generate multi-group PCA score plots, scree plots, and sample correlation heatmaps."},
      {"umap", "单细胞聚类图", "Single-cell cluster map", "UM", "0.1.0", "生成单细胞分群散点图、条件组成堆叠柱与标志基因气泡图。", "Generate single-cell UMAP/t-SNE embeddings, condition-level composition bars, and marker dot plots."},
      {"wgcna", "加权基因共表达网络", "WGCNA Co-Expression Network", "WG", "0.2.0", "软阈值无标度拟合、动态剪切模块聚类树、模块-性状热图与 Hub 基因。", "Scale-free soft-thresholding, dynamic tree-cut dendrograms, module–trait heatmaps, and hub genes."},
      {"tme-deconv", "肿瘤免疫微环境解卷积", "TME Immune Deconvolution", "TD", "0.2.0", "LM22-core-66 免疫解卷积、基质/免疫纯度与逃逸评分。", "LM22-core-66 immune deconvolution, empirical stromal/immune purity, and CTL-stratified evasion scoring."},
      {"scrna", "单细胞下游图", "Single-cell downstream plots", "SD", "0.1.0", "生成单细胞气泡点图、小提琴图、特征表达图与亚群比例柱状图。", "Generate single-cell dot plots, violin plots, feature expression maps, and cluster proportion bar charts."},
      {"pseudotime", "单细胞拟时序轨迹", "Single-Cell Pseudotime Trajectory", "PT", "0.2.0", "单细胞表达谱降维流形、MST 主曲线拟时序与动态基因热图。", "Single-cell expression manifold, MST principal-curve pseudotime, and dynamic gene expression heatmaps."},
      {"gsea", "GSEA 富集曲线", "Gene set enrichment plot", "GS", "0.1.0", "生成基因集累计富集分数曲线、命中条码与排序剖面图。", "Generate GSEA running enrichment score curves, member hit barcodes, and ranked-list metric profiles."},
      {"sets", "韦恩图 / UpSet 图", "Venn and UpSet plots", "VN", "0.1.0", "生成多列表集合交集的韦恩图与 UpSet 交集柱状图。", "Generate Venn diagrams and UpSet intersection plots across multiple hit lists."},
      {"tracks", "基因组信号轨道", "Genomic tracks & peak heatmap", "GT", "0.1.0", "生成 IGV 基因组信号轨道、富集峰与 Tornado 热图。", "Generate IGV-style genomic signal tracks, peak calls, and tornado heatmaps."},
      {"oncoprint", "突变全景图", "OncoPrint mutation landscape", "OP", "0.1.0", "生成肿瘤驱动基因体细胞突变与拷贝数变异全景图（OncoPrint）。", "Generate cohort-wide somatic mutation and copy-number alteration landscapes (OncoPrint) across cancer driver genes."},
      {"microbiome", "微生物组分析", "Microbiome 16S & metagenomics", "MB", "0.1.0", "生成菌群 α/β 多样性、物种丰度堆叠柱与 LEfSe 图。", "Generate microbiome α/β-diversity plots, taxonomic relative-abundance bars, and LEfSe cladogram/LDA bars."},
      {"metabolomics", "代谢组多元分析", "Metabolomics OPLS-DA", "MT", "0.1.0", "生成代谢组 OPLS-DA 得分图、VIP 重要性图与置换检验图。", "Generate untargeted metabolomics OPLS-DA score plots, VIP lollipop rankings, and permutation validation plots."},
      {"netpharm", "网络药理学", "Network pharmacology", "NP", "0.1.0", "生成活性成分–交集靶点–通路拓扑网络与分子对接结合能热图。", "Generate compound–intersection-target–pathway topology networks and molecular docking binding-energy heatmaps."},
      {"cellchat", "单细胞细胞通讯", "CellChat Cell Communication", "CC", "0.1.0", "基于配体-受体质量作用定律推断单细胞群间通讯网络、显著互作气泡图与信号角色。", "Infers intercellular communication networks, significant ligand–receptor dot matrices, and signaling roles via mass-action kinetics."},
      {"crispr-screen", "CRISPR 功能基因组筛选", "MAGeCK Functional CRISPR Screen", "CS", "0.1.0", "模拟全基因组池化 sgRNA 测序计数、RRA/β 评分排序曲线、火山图与条形码。", "Genome-wide pooled sgRNA read counts, RRA/β-score rank curves, volcano plots, and sgRNA barcode tracks."},
      {"gdsc", "药敏基因组学关联", "GDSC / PRISM Pharmacogenomics", "GD", "0.1.0", "模拟泛癌细胞系高通量药敏筛选，鉴定生物标志物关联 IC50 与 AUC 差异。", "Simulates high-throughput pan-cancer cell-line drug screening to identify biomarker-associated IC50 and AUC shifts."},
      {"spatial-tx", "空间转录组切片分析", "10x Visium Spatial Transcriptomics", "SP", "0.1.0", "模拟 10x Visium 空间转录组微生态域与 Moran's I 空间高变基因。", "10x Visium spatial micro-domains and Moran's I spatially variable genes (SVGs)."},
      {"methylation", "DNA 甲基化与 DMR", "DNA Methylation & DMR Manhattan", "ME", "0.1.0", "EPIC/WGBS 双峰 β 分布、全基因组曼哈顿图与 CpG 岛差异甲基化。", "EPIC/WGBS bimodal β distributions, genome-wide Manhattan plots, and CpG island DMRs."},
      {"repertoire", "TCR/BCR 免疫组库", "TCR / BCR Immune Repertoire", "RP", "0.1.0", "单细胞 V(D)J 克隆扩增洛伦兹曲线、CDR3 谱型与 V×J 重排。", "Single-cell V(D)J clonal Lorenz inequality curves, CDR3 spectratyping, and V×J pairing."},
      {"multiomics-circos", "通路打分与基因组圈图", "GSVA Pathway & Genomic Circos", "MC", "0.1.0", "基因组 CNV/融合 Circos 圈图与 Hallmark GSVA 通路打分。", "Genome-wide CNV/fusion Circos ideogram and Hallmark GSVA pathway scoring."},
      {"stats", "通用统计图", "Statistical chart", "ST", "0.1.0", "设定变量类型、分布形态与各组参数，同步生成样本数据、科研统计图与假设检验结果。", "Configure variable type, distribution shape, and group parameters to generate sample data, publication-grade plots, and hypothesis tests."},
      {"foundation", "校准图", "Calibration pattern", "FD", "0.1.0", "展示多光斑荧光强度与伪彩标尺校准测试图及积分读数。", "Visualize multi-spot fluorescence intensity and pseudocolor calibration patterns with integrated ROI readouts."},
  };
  // Returned by reference to the static, so the 75 entries are not copied per call; a caller that
  // writes auto instead of const auto& makes its own copy.
  return lines;
}

// Sorts the modules under five headings for the picker, independently of catalogue order: "wb"
// opens the catalogue, yet the statistics group comes first here. catalogueJson copies the groups
// in this order and keeps the order of ids inside each. Rearranging them changes only the "groups"
// part of the JSON, because catalogueMetas does not read this list.
const std::vector<PickerGroup>& pickerGroups() {
  // Each entry is a group id, a Chinese label, an English label and the module ids in display
  // order. The groups split the catalogue without overlap: 9 + 21 + 17 + 11 + 17 = 75, one place
  // for each catalogue line. Keep that when editing: a new line also needs its id in one group,
  // otherwise the JSON has its meta but no group naming it, and a renamed id must change in both
  // lists, otherwise the group names a module that findModuleMeta answers with nullptr. The ids
  // are plain strings, so the compiler does not notice a mismatch.
  static const std::vector<PickerGroup> groups = {
      {"stats_ml", "统计、机器学习与流行病学", "Statistics, Machine Learning & Epidemiology", {"stats", "roc", "clinical", "survival", "rcs", "forest", "correlation", "mr", "longitudinal"}},
      {"omics_sys", "组学、单细胞与系统生物学", "Omics, Single-Cell & Systems Biology", {"omics", "wgcna", "tme-deconv", "pca", "umap", "scrna", "pseudotime", "cellchat", "spatial-tx", "crispr-screen", "gdsc", "methylation", "repertoire", "multiomics-circos", "gsea", "sets", "tracks", "oncoprint", "metabolomics", "microbiome", "netpharm"}},
      {"molecular", "分子与蛋白生化实验", "Molecular & Biochemical Assays", {"wb", "wb-membrane", "northern", "emsa", "gel-na", "gel-protein", "qpcr", "sanger-crispr", "lcms", "fplc", "itc", "luminex", "plate", "dose", "synergy", "kinetics", "pk"}},
      {"cellular", "细胞功能、代谢与流式", "Cellular Function, Metabolism & Flow Cytometry", {"flow", "elispot", "organoid", "seahorse", "incucyte", "scratch", "transwell", "colony", "antibiotic", "virology", "foundation"}},
      {"imaging_vivo", "病理显微、电镜与活体动物", "Microscopy, Histology & Preclinical Imaging", {"immunofluorescence", "confocal-z", "autophagy", "fluorstain", "histology", "mihc", "specialstain", "tem", "ivis", "pet-mri", "pdx", "exvivo", "ultrasound", "behavior", "gait-pain", "ephys", "toxicology"}},
  };
  // The groups live as long as the program, like the catalogue lines, so the loop in catalogueJson
  // can hold references to them while it builds its answer.
  return groups;
}

}  // namespace tsy
