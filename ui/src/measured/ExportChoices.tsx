// Scale and resolution of a measured export: held by the view that exports, never saved.
import { useApp } from '../app/AppContext';
import { EXPORT_RESOLUTIONS, EXPORT_SCALES, type MeasuredExportOptions } from '../flows/measuredFlows';

export function ExportChoices({ options, onChange }: { options: MeasuredExportOptions; onChange(options: MeasuredExportOptions): void }) {
  const { translator: t } = useApp();
  return (
    <>
      <label>
        {t.t('倍率')}
        <select value={options.scale} onChange={(e) => onChange({ ...options, scale: Number(e.target.value) as MeasuredExportOptions['scale'] })}>
          {EXPORT_SCALES.map((s) => (
            <option key={s} value={s}>
              {t.t('{0}×', [s])}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t.t('分辨率')}
        <select value={options.dpi} onChange={(e) => onChange({ ...options, dpi: Number(e.target.value) as MeasuredExportOptions['dpi'] })}>
          {EXPORT_RESOLUTIONS.map((d) => (
            <option key={d} value={d}>
              {t.t('{0} DPI', [d])}
            </option>
          ))}
        </select>
      </label>
    </>
  );
}
