// The receipt of the last export: where the files went and each file's size; a measured
// export adds its caption proposal below.
import type { ReactNode } from 'react';
import { useApp } from '../app/AppContext';
import { kilobytes, type Receipt } from '../flows/exportFlow';

export function ExportReceipt({ receipt, children }: { receipt: Receipt; children?: ReactNode }) {
  const { translator: t } = useApp();
  return (
    <div className="receipt">
      <h3>{t.t('上次导出')}</h3>
      <p>
        {t.t('位置：')}
        {t.message(receipt.location)}
      </p>
      <ul>
        {receipt.files.map((f) => (
          <li key={f.name}>{t.t('{0} · {1} KB', [f.name, kilobytes(f.size)])}</li>
        ))}
      </ul>
      {children}
    </div>
  );
}
