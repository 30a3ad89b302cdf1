// An error shown where it happened (an import, an export, a report), translated; nothing when
// there is none.
import { useApp } from './AppContext';

export function InlineError({ error }: { error: string | null | undefined }) {
  const { translator: t } = useApp();
  if (!error) return null;
  return (
    <p className="inline-error" role="alert">
      {t.message(error)}
    </p>
  );
}
