// The guide tab: four short sections on the two tracks, the simulation marks, extended values
// and figure text, and measured analysis, boards, project files and verification.
import { useApp } from '../app/AppContext';

const STATEMENT = { zh: '模拟数据，非实验结果 · SIMULATED', en: 'Simulated data, not experimental results · SIMULATED' };
const PURPOSES = ['教学演示', '实验预排版', '分析流程测试', '方法示意'];

export function GuideTab() {
  const { translator: t } = useApp();
  const purposes = PURPOSES.map((p) => t.t(p)).join(t.lang === 'en' ? ', ' : '、');
  return (
    <article className="guide-tab">
      <h2>{t.t('使用说明')}</h2>
      <section>
        <h3>{t.t('两条轨道')}</h3>
        <p>{t.t('两项功能严格隔离：「教学模拟」只用算法生成的数据，「实测分析」只分析您导入的数据；两边的数据、结果和导出互不混用。')}</p>
      </section>
      <section>
        <h3>{t.t('模拟声明与来源标识')}</h3>
        <p>{t.t('每一份模拟输出都带声明「{0}」。', [STATEMENT[t.lang]])}</p>
        <p>{t.t('每张图的顶部角落有角标「模拟 SIM」，导出的文件里写有 {0} 标记。', ['data_origin=simulated'])}</p>
        <p>{t.t('用途只有四种：{0}。', [purposes])}</p>
      </section>
      <section>
        <h3>{t.t('扩展数值与图中文字')}</h3>
        <p>{t.t('数值框可以输入超出滑块范围的数值：统计与机器学习模块每组最多 10,000 个样本，流式与单细胞模块可到 100,000–200,000 个细胞或事件。')}</p>
        <p>{t.t('图中文字可在中文与英文之间切换，每个标签都能改名、移除，也能新增自定义标签。')}</p>
        <p>{t.t('「换一批随机样本」只换随机种子、参数不变；「全部随机」连参数一起随机抽取。')}</p>
      </section>
      <section>
        <h3>{t.t('实测分析、拼版与工程文件')}</h3>
        <p>{t.t('实测分析导入您自己的表格或图像，数值不能改，每一步处理都留记录。')}</p>
        <p>{t.t('拼版把多张图排成一个图版；工程保存为 {0} 文件，打开后可继续编辑。', ['.tsyproj'])}</p>
        <p>{t.t('「校验」页可以检查一个文件是否来自本程序的模拟输出。')}</p>
      </section>
    </article>
  );
}
