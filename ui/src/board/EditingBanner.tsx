// While a board slot's figure is open in another tab: store the current figure back into the
// slot, or drop it; either way editing ends and the board is shown.
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';

export function EditingBanner() {
  const { board, sim, translator: t } = useApp();
  const editing = useStore(board, (s) => s.editing);
  const title = useStore(board, (s) => s.plan.slots.find((x) => x.id === s.editing)?.title ?? '');
  if (editing === null) return null;
  const finish = (store: boolean) => {
    if (store) board.storeSim(editing, sim.snapshot.spec);
    board.setEditing(null);
    sim.setTab('layout');
  };
  return (
    <div className="slot-banner" role="status">
      <span>{t.t('正在编辑图版的图位「{0}」', [title || editing])}</span>
      <button type="button" onClick={() => finish(true)}>
        {t.t('存回图位')}
      </button>
      <button type="button" onClick={() => finish(false)}>
        {t.t('不存')}
      </button>
    </div>
  );
}
