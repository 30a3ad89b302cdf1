// The figure spec as the page holds it, and the initial spec of a module: a fresh seed code,
// the first preset normalised by the core, and the page's default view, purpose and tag.
import type { ModuleMeta } from '../catalogue/catalogue';
import type { CoreModule } from '../core/types';
import type { Lang } from '../i18n/translate';

/** A free label placed on a panel. */
export interface AddedLabel {
  id: string;
  text: string;
  panelIndex?: number;
  xPct?: number;
  yPct?: number;
  size?: number;
  color?: string;
  bold?: boolean;
  rotate?: number;
}

/** Figure-text settings: language, renamed, hidden and added labels. */
export interface TextSettings {
  lang: Lang;
  relabel: Record<string, string>;
  hidden?: string[];
  added?: AddedLabel[];
}

/** The corner tag that marks a simulated figure. */
export interface TagStyle {
  style: string;
  corner: string;
  tone: string;
}

export interface HistoryEntry {
  at: string;
  key: string;
  text: string;
  [extra: string]: unknown;
}

/** The spec of one simulated figure, in the form the engine's render request takes. */
export interface FigureSpec {
  moduleId: string;
  seedCode: string;
  seedLocked?: boolean;
  viewMode?: string;
  params: Record<string, unknown>;
  style: Record<string, unknown>;
  purpose: string;
  tag: TagStyle;
  baseline?: { seedCode: string; params: Record<string, unknown> };
  history?: HistoryEntry[];
  blueprint?: { name: string; sha256: string };
  text?: TextSettings;
}

export const DEFAULT_TAG: TagStyle = { style: 'corner', corner: 'tr', tone: 'dark' };

/** The view mode a spec is drawn in: the engine draws a spec without one (an older file, a blueprint) as 'optimized'. */
export function viewModeOf(spec: FigureSpec): string {
  return spec.viewMode ?? 'optimized';
}

/** Settings that are the default (Chinese, nothing renamed, hidden or added) stay out of a spec. */
export function isDefaultText(text: TextSettings | undefined): boolean {
  return (
    !text ||
    (text.lang === 'zh' &&
      Object.keys(text.relabel ?? {}).length === 0 &&
      (text.hidden ?? []).length === 0 &&
      (text.added ?? []).length === 0)
  );
}

/** The spec with its text settings, left out when they are the default. */
export function withText(spec: FigureSpec, text: TextSettings): FigureSpec {
  const { text: _old, ...rest } = spec;
  return isDefaultText(text) ? rest : { ...rest, text };
}

export function textOf(spec: FigureSpec): TextSettings {
  return spec.text ?? { lang: 'zh', relabel: {} };
}

/** The spec a module starts with. */
export function initialSpec(core: CoreModule, meta: ModuleMeta, lang: Lang, year?: number): FigureSpec {
  const seedCode = core.newSeedCode(meta.seedPrefix, year);
  const preset = meta.presets[0];
  const values = core.normalizeSpecValues(meta, seedCode, preset?.params ?? {}, preset?.style ?? {}, null);
  const spec: FigureSpec = {
    moduleId: meta.id,
    seedCode,
    viewMode: 'clean_annotated',
    params: values.params,
    style: values.style,
    purpose: 'teaching',
    tag: { ...DEFAULT_TAG },
  };
  if (meta.hasRules) {
    spec.baseline = { seedCode, params: values.params };
    spec.history = [];
  }
  return withText(spec, { lang, relabel: {} });
}
