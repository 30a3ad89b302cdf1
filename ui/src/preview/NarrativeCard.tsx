// The narrative card: the pipeline steps, the trace table, and the methods and results texts
// in either language, each copyable.
import { useEffect, useRef, useState } from 'react';
import { useApp } from '../app/AppContext';
import type { Lang } from '../i18n/translate';
import { copyText } from './clipboard';
import { ResultTableCard } from './ResultTables';
import type { ResultTable } from './resultTable';

/** The narrative of a render answer. */
export interface Narrative {
  pipelineTitle: string;
  steps: { step: string; detail: string; metric?: string }[];
  traceTable?: ResultTable;
  methodsZh: string;
  methodsEn: string;
  resultsZh: string;
  resultsEn: string;
}

const COPIED_MS = 1600;
const TRACE_ROWS = 12;

/** Methods, a blank line and results. */
export function narrativeText(n: Narrative, lang: Lang): string {
  return lang === 'en' ? `${n.methodsEn}\n\n${n.resultsEn}` : `${n.methodsZh}\n\n${n.resultsZh}`;
}

function CopyButton({ text, label }: { text: string; label: string }) {
  const { translator: t } = useApp();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return (
    <button
      type="button"
      onClick={() => {
        void copyText(text).then((ok) => {
          if (!ok) return;
          setCopied(true);
          if (timer.current) clearTimeout(timer.current);
          timer.current = setTimeout(() => setCopied(false), COPIED_MS);
        });
      }}
    >
      {t.t(copied ? '已复制' : label)}
    </button>
  );
}

export function NarrativeCard({ narrative, compact = false }: { narrative: Narrative; compact?: boolean }) {
  const { translator: t } = useApp();
  const [lang, setLang] = useState<Lang>(t.lang);
  const methods = lang === 'en' ? narrative.methodsEn : narrative.methodsZh;
  const results = lang === 'en' ? narrative.resultsEn : narrative.resultsZh;
  const trace = narrative.traceTable;
  return (
    <section className="narrative card">
      <header>
        <h3>{narrative.pipelineTitle}</h3>
        <span className="subtitle">{t.t('算法过程与学术表述')}</span>
        <div className="segments" role="radiogroup" aria-label={t.t('表述语言')}>
          {(['zh', 'en'] as const).map((l) => (
            <button key={l} type="button" role="radio" aria-checked={lang === l} onClick={() => setLang(l)}>
              {t.t(l === 'zh' ? '中文' : 'English')}
            </button>
          ))}
        </div>
        <CopyButton text={narrativeText(narrative, lang)} label="复制全文" />
      </header>
      <ol className="steps">
        {narrative.steps.map((s, i) => (
          <li key={i}>
            <strong>{s.step}</strong>
            {s.metric && <span className="metric">{s.metric}</span>}
            <p>{s.detail}</p>
          </li>
        ))}
      </ol>
      {trace && !compact && <ResultTableCard table={{ ...trace, rows: trace.rows.slice(0, TRACE_ROWS) }} />}
      <div className="prose">
        <div className="prose-box" data-part="methods">
          <h4>{t.t('统计学方法（Methods）')}</h4>
          <p>{methods}</p>
          <CopyButton text={methods} label="复制" />
        </div>
        <div className="prose-box" data-part="results">
          <h4>{t.t('结果描述（Results）')}</h4>
          <p>{results}</p>
          <CopyButton text={results} label="复制" />
        </div>
      </div>
    </section>
  );
}
