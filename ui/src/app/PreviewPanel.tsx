// The framed preview of the current simulated figure, drawn from the engine's RGBA answer.
import { useEffect, useRef } from 'react';
import { useApp } from './AppContext';
import { useStore } from '../state/useStore';

export function PreviewPanel() {
  const { sim, preview, catalogue, translator: t } = useApp();
  const { spec, rendering, renderError, result } = useStore(sim);
  const { image } = useStore(preview);
  const canvas = useRef<HTMLCanvasElement>(null);
  const meta = catalogue.meta(spec.moduleId);

  useEffect(() => {
    const target = canvas.current;
    if (!target || !image) return;
    target.width = image.width;
    target.height = image.height;
    const pixels = new Uint8ClampedArray(image.rgba.buffer as ArrayBuffer, image.rgba.byteOffset, image.width * image.height * 4);
    target.getContext('2d')?.putImageData(new ImageData(pixels, image.width, image.height), 0, 0);
  }, [image]);

  return (
    <section className="preview" aria-label={t.t('预览')}>
      <figure className="preview-frame" data-rendering={rendering} data-module={spec.moduleId}>
        <canvas
          ref={canvas}
          className="preview-canvas"
          role="img"
          aria-label={t.t('模拟图预览：{0}', [t.t(meta.name)])}
          data-check-code={result?.checkCode ?? ''}
          hidden={!image}
        />
        <figcaption>
          <span className="module-name">{t.t(meta.name)}</span>
          {result && <span className="check-code">{t.t('校验码 {0}', [result.checkCode])}</span>}
          {result && <span className="size">{t.t('{0} × {1} 像素', [result.width, result.height])}</span>}
          {rendering && <span className="rendering">{t.t('正在渲染…')}</span>}
        </figcaption>
      </figure>
      {renderError && (
        <p className="render-error" role="alert">
          {t.t('预览失败：{0}', [t.message(renderError)])}
        </p>
      )}
    </section>
  );
}
