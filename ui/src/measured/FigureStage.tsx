// The stage of a measured figure: the area the figure is fitted into; its size, less the
// margin, goes to the figure's render loop.
import { useEffect, useRef, type ReactNode } from 'react';
import { STAGE_MARGIN, type Size } from '../preview/zoom';

export function FigureStage({ figure, children }: { figure: { setStage(stage: Size): void }; children: ReactNode }) {
  const stage = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = stage.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      figure.setStage({ width: Math.max(1, width - STAGE_MARGIN), height: Math.max(1, height - STAGE_MARGIN) });
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [figure]);
  return (
    <div className="preview-stage" ref={stage}>
      {children}
    </div>
  );
}
