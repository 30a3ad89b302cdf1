// The board tab: the board's preview with its status line and warnings (or, before anything
// can be drawn, how to begin) on the left; the board's settings on the right.
import { useEffect } from 'react';
import { useApp } from '../app/AppContext';
import { InlineError } from '../app/InlineError';
import { FigureStage } from '../measured/FigureStage';
import { useImageCanvas } from '../preview/PreviewStage';
import { useStore } from '../state/useStore';
import { BoardSettings } from './BoardSettings';
import './board.css';

const INTRODUCTION = [
  '选一种论文类型，按它的故事线一次排好整套图位，每个图位先放一张带模拟标识的占位图。',
  '也可以逐个添加：把「生成」页当前的图加进来，或者加一个模块的占位，再改标题、宽度和顺序。',
  '实验做完后，在「实测分析」里导入自己的数据，用图位的「换成实测」替换占位，版式不变。',
];

function BoardCanvas() {
  const { board, translator: t } = useApp();
  const { image, displayWidth } = useStore(board.figure);
  const checkCode = useStore(board, (s) => s.result?.checkCode ?? '');
  const canvas = useImageCanvas(image);
  return (
    <canvas
      ref={canvas}
      className="board-canvas"
      role="img"
      aria-label={t.t('图版')}
      data-check-code={checkCode}
      style={displayWidth > 0 ? { width: displayWidth + 'px' } : undefined}
      hidden={!image}
    />
  );
}

function Introduction() {
  const { translator: t } = useApp();
  return (
    <div className="board-intro">
      <h2>{t.t('拼版')}</h2>
      <h3>{t.t('怎么开始')}</h3>
      <ul>
        {INTRODUCTION.map((text) => (
          <li key={text}>{t.t(text)}</li>
        ))}
      </ul>
    </div>
  );
}

function StatusLine() {
  const { board, translator: t } = useApp();
  const { result, error } = useStore(board);
  const separator = t.lang === 'en' ? ', ' : '、';
  return (
    <div className="board-status">
      <InlineError error={error} />
      {result?.ready && (
        <p className="status-bar board-status-line">
          {result.simulated.length > 0 ? t.t('包含模拟面板：{0}', [result.simulated.join(separator)]) : t.t('各面板均为实测数据')}
        </p>
      )}
      {result && result.warnings.length > 0 && (
        <ul className="board-warnings">
          {result.warnings.map((w) => (
            <li key={w}>{t.message(w)}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function BoardView() {
  const { board } = useApp();
  const ready = useStore(board, (s) => s.result?.ready === true);
  useEffect(() => board.show(), [board]);
  return (
    <div className="board-view">
      <section className="board-preview preview-frame">
        {!ready && <Introduction />}
        <FigureStage figure={board.figure}>
          <BoardCanvas />
        </FigureStage>
        <StatusLine />
      </section>
      <BoardSettings />
    </div>
  );
}
