// The preview of the generate tab: the canvas at the rendered size shown at the display width,
// the drag handles over it, and the stage size reported to the preview loop.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from 'react';
import { useApp } from '../app/AppContext';
import { useStore } from '../state/useStore';
import { handleBox, HandleDrag, handlesOf, LOCKED_HANDLE, pointerRow, valueAtRow, type Handle } from './handles';
import type { PreviewImage, PreviewLoop } from './PreviewLoop';
import { STAGE_MARGIN } from './zoom';

function paint(target: HTMLCanvasElement, image: PreviewImage): void {
  // Setting a canvas's size, even to the same value, drops its backing store.
  if (target.width !== image.width) target.width = image.width;
  if (target.height !== image.height) target.height = image.height;
  const pixels = new Uint8ClampedArray(image.rgba.buffer as ArrayBuffer, image.rgba.byteOffset, image.width * image.height * 4);
  target.getContext('2d')?.putImageData(new ImageData(pixels, image.width, image.height), 0, 0);
}

/** Draws the preview's pixels into a canvas of the same size. */
export function useImageCanvas(image: PreviewImage | null) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (canvas.current && image) paint(canvas.current, image);
  }, [image]);
  return canvas;
}

/** Draws the live preview the moment its pixels arrive, before the views that follow the answer. */
function useLiveCanvas(preview: PreviewLoop) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    let drawn: PreviewImage | null = null;
    const draw = () => {
      const image = preview.snapshot.image;
      if (!canvas.current || !image || image === drawn) return;
      drawn = image;
      paint(canvas.current, image);
    };
    draw();
    return preview.subscribe(draw);
  }, [preview]);
  return canvas;
}

/** A value to 4 significant digits, written by the core. */
function fourDigits(core: { numberText(x: number): string }, v: number): string {
  return Number.isFinite(v) ? core.numberText(Number(v.toPrecision(4))) : '—';
}

export function PreviewStage() {
  const { sim, preview, catalogue, core, translator: t } = useApp();
  const { spec, result } = useStore(sim);
  const { image, displayWidth } = useStore(preview);
  const canvas = useLiveCanvas(preview);
  const stage = useRef<HTMLDivElement>(null);
  // The drag keeps the handle, image box and render height of its pointer-down: later renders
  // (another scale, a moved axis) must not change how the pointer maps to a value.
  const drag = useRef<{ drag: HandleDrag; box: DOMRect; height: number } | null>(null);
  const [readout, setReadout] = useState<string | null>(null);
  const meta = catalogue.meta(spec.moduleId);

  useEffect(() => {
    const el = stage.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const { width, height } = entry.contentRect;
      preview.setStage({ width: Math.max(1, width - STAGE_MARGIN), height: Math.max(1, height - STAGE_MARGIN) });
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [preview]);

  const handles = result && image ? handlesOf(result) : [];
  const down = (h: Handle, e: PointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    if (h.locked) {
      sim.setNotice({ kind: 'warn', text: LOCKED_HANDLE });
      return;
    }
    const box = canvas.current?.getBoundingClientRect();
    if (!box || !result) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { drag: new HandleDrag(h, sim.snapshot.spec.params, (edit, base) => sim.applyEdit(edit, base)), box, height: result.height };
  };
  const move = (e: PointerEvent<HTMLButtonElement>) => {
    const d = drag.current;
    if (!d || (e.buttons & 1) === 0) return;
    const value = valueAtRow(d.drag.handle, pointerRow(e.clientY, d.box.top, d.box.height, d.height));
    d.drag.move(value);
    const what = d.drag.handle.kind === 'mean' ? t.t('均值') : t.t('第 {0} 个点', [d.drag.handle.index + 1]);
    setReadout(t.t('{0}：{1}', [what, fourDigits(core, value)]));
  };
  const up = () => {
    drag.current?.drag.end();
    drag.current = null;
    setReadout(null);
  };

  return (
    <div className="preview-stage" ref={stage}>
      <div className="preview-figure" style={displayWidth > 0 ? { width: displayWidth + 'px' } : undefined}>
        <canvas
          ref={canvas}
          className="preview-canvas"
          role="img"
          aria-label={t.t('模拟图预览：{0}', [t.t(meta.name)])}
          data-check-code={result?.checkCode ?? ''}
          data-scale={image?.scale ?? ''}
          hidden={!image}
        />
        {result &&
          handles.map((h, i) => {
            const box = handleBox(h, result.width, result.height);
            return (
              <button
                key={[h.kind, h.group, h.index, i].join('-')}
                type="button"
                className={'handle handle-' + h.kind + (h.locked ? ' locked' : '')}
                data-kind={h.kind}
                data-group={h.group}
                data-index={h.index}
                aria-label={h.kind === 'mean' ? t.t('均值') : t.t('第 {0} 个点', [h.index + 1])}
                style={{ left: box.left + '%', top: box.top + '%', width: box.width + '%', height: box.height + '%' }}
                onPointerDown={(e) => down(h, e)}
                onPointerMove={move}
                onPointerUp={up}
                onPointerCancel={up}
              />
            );
          })}
        {readout && <div className="drag-readout">{readout}</div>}
      </div>
    </div>
  );
}
