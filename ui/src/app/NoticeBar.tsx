// The notice bar at the bottom centre: one notice at a time, coloured by kind.
import { useApp } from './AppContext';
import { noticeText } from '../state/notice';
import { useStore } from '../state/useStore';

export function NoticeBar() {
  const { sim, translator: t } = useApp();
  const notice = useStore(sim, (s) => s.notice);
  if (!notice) return <div className="notice-bar empty" />;
  return (
    <div className="notice-bar">
      <div className={`notice ${notice.kind}`} role={notice.kind === 'error' ? 'alert' : 'status'} data-kind={notice.kind}>
        <span className="notice-text">{noticeText(t, notice)}</span>
        <button type="button" className="notice-close" aria-label={t.t('关闭提示')} onClick={() => sim.setNotice(null)}>
          {t.t('×')}
        </button>
      </div>
    </div>
  );
}
