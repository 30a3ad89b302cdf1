// An image this tool exported from the simulation: the engine's reason, and the way back to
// choosing another file.
import { useApp } from '../../app/AppContext';

export function RefusedImagePage({ reason }: { reason: string }) {
  const { lanes, translator: t } = useApp();
  return (
    <div className="refused">
      <h2>{t.t('这张图不能当作实测图')}</h2>
      <p>{t.message(reason)}</p>
      <div className="action-row">
        <button type="button" onClick={() => lanes.close()}>
          {t.t('换一个文件')}
        </button>
      </div>
    </div>
  );
}
