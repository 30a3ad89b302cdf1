// The lane figure on its stage, with the regions over the image panel: each can be moved by
// its body and resized by its corner; the drag shows an outline and ends in one patch.
import { useRef, useState, type PointerEvent } from 'react';
import { useApp } from '../../app/AppContext';
import { useImageCanvas } from '../../preview/PreviewStage';
import { useStore } from '../../state/useStore';
import { FigureStage } from '../FigureStage';
import { laneEdits, type LaneRegion, type LaneResult, type LaneSpec, type PixelBox } from './laneSpec';
import { boxPercent, draggedRegion, type DragMode } from './regionDrag';

interface Drag {
  index: number;
  mode: DragMode;
  start: LaneRegion;
  latest: LaneRegion;
  x0: number;
  y0: number;
  rect: DOMRect;
}

const percent = (v: number) => 100 * v + '%';

/**
 * The regions as the figure draws them (the answer's settings); a dragged region keeps its new
 * place until the answer to its patch replaces the figure.
 */
function RegionOverlay({ box, result, spec }: { box: PixelBox; result: LaneResult; spec: LaneSpec }) {
  const { lanes, translator: t } = useApp();
  const overlay = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [draft, setDraft] = useState<{ index: number; region: LaneRegion; over: LaneResult; moving: boolean } | null>(null);
  const place = boxPercent(box, result.width, result.height);
  const shown = draft?.over === result ? draft : null;

  const down = (index: number, mode: DragMode, e: PointerEvent<HTMLButtonElement>) => {
    const rect = overlay.current?.getBoundingClientRect();
    const start = result.spec.rois[index];
    if (e.button !== 0 || !rect || rect.width <= 0 || rect.height <= 0 || !start) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { index, mode, start, latest: start, x0: e.clientX, y0: e.clientY, rect };
  };
  const move = (e: PointerEvent<HTMLButtonElement>) => {
    const d = drag.current;
    if (!d || (e.buttons & 1) === 0) return;
    d.latest = draggedRegion(d.start, d.mode, (e.clientX - d.x0) / d.rect.width, (e.clientY - d.y0) / d.rect.height);
    setDraft({ index: d.index, region: d.latest, over: result, moving: true });
  };
  const up = () => {
    const d = drag.current;
    drag.current = null;
    if (!d || JSON.stringify(d.latest) === JSON.stringify(d.start)) {
      setDraft(null);
      return;
    }
    setDraft({ index: d.index, region: d.latest, over: result, moving: false });
    const edit = laneEdits.region(spec, d.index, d.latest, (text, args) => t.t(text, args));
    lanes.patch(edit.changes, edit.text);
  };

  return (
    <div
      ref={overlay}
      className="region-overlay"
      style={{ left: place.left + '%', top: place.top + '%', width: place.width + '%', height: place.height + '%' }}
    >
      {result.spec.rois.map((drawn, i) => {
        const r = shown?.index === i ? shown.region : drawn;
        const handlers = { onPointerMove: move, onPointerUp: up, onPointerCancel: up };
        return (
          <div
            key={i}
            className={shown?.index === i && shown.moving ? 'region dragging' : 'region'}
            data-region={i}
            style={{ left: percent(r.x), top: percent(r.y), width: percent(r.w), height: percent(r.h) }}
          >
            <button
              type="button"
              className="region-move"
              aria-label={t.t('移动区域 {0}', [i + 1])}
              title={r.name}
              onPointerDown={(e) => down(i, 'move', e)}
              {...handlers}
            />
            <button
              type="button"
              className="region-resize"
              aria-label={t.t('改变区域 {0} 的大小', [i + 1])}
              onPointerDown={(e) => down(i, 'resize', e)}
              {...handlers}
            />
          </div>
        );
      })}
    </div>
  );
}

export function LaneStage() {
  const { lanes, translator: t } = useApp();
  const { image, displayWidth } = useStore(lanes.figure);
  const { result, spec } = useStore(lanes);
  const canvas = useImageCanvas(image);
  return (
    <FigureStage figure={lanes.figure}>
      <div className="lane-figure" style={displayWidth > 0 ? { width: displayWidth + 'px' } : undefined}>
        <canvas
          ref={canvas}
          className="lane-canvas"
          role="img"
          aria-label={t.t('泳道定量')}
          data-check-code={result?.checkCode ?? ''}
          data-scale={image?.scale ?? ''}
          hidden={!image}
        />
        {image && result?.imageBox && spec && <RegionOverlay box={result.imageBox} result={result} spec={spec} />}
      </div>
    </FigureStage>
  );
}
