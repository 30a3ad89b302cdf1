// The Chinese-to-English dictionary and the translation of interface texts and of the engine's
// messages, which arrive already filled in and are matched back against the templates.

export type Lang = 'zh' | 'en';

/** Chinese text → English twin; an empty twin keeps the Chinese text in both languages. */
export type Dictionary = Readonly<Record<string, string>>;

const ZERO_WIDTH_SPACE = /\u200B/g;
const PLACEHOLDER = /\{(\d+)\}/g;
const CJK = /[\u3400-\u9fff]/;

/** Merges named sub-tables in the order of their names; a later table wins on a repeated key. */
export function mergeTables(tables: Record<string, Dictionary>): Dictionary {
  const merged: Record<string, string> = {};
  for (const name of Object.keys(tables).sort()) Object.assign(merged, tables[name]);
  return merged;
}

/** Replaces {0}, {1} … by the arguments; a placeholder without an argument stays as written. */
export function fill(text: string, args?: readonly unknown[]): string {
  if (!args || args.length === 0) return text;
  return text.replace(PLACEHOLDER, (whole, index: string) => {
    const i = Number(index);
    return i < args.length ? String(args[i]) : whole;
  });
}

interface Template {
  pattern: RegExp;
  indices: number[];
  english: string;
  literalLength: number;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function compileTemplate(chinese: string, english: string): Template {
  const indices: number[] = [];
  let source = '';
  let literalLength = 0;
  let last = 0;
  for (const m of chinese.matchAll(PLACEHOLDER)) {
    const literal = chinese.slice(last, m.index);
    source += escapeRegExp(literal);
    literalLength += literal.length;
    source += '([\\s\\S]*?)';
    indices.push(Number(m[1]));
    last = m.index + m[0].length;
  }
  source += escapeRegExp(chinese.slice(last));
  literalLength += chinese.length - last;
  return { pattern: new RegExp(`^${source}$`), indices, english, literalLength };
}

/** Translates texts into one interface language. */
export class Translator {
  private templates: Template[] | null = null;

  constructor(
    readonly lang: Lang,
    private readonly dictionary: Dictionary,
  ) {}

  /** The same dictionary in another language. */
  inLanguage(lang: Lang): Translator {
    return lang === this.lang ? this : new Translator(lang, this.dictionary);
  }

  /** An interface text (the Chinese key) in the current language, with its arguments filled in. */
  t(text: string, args?: readonly unknown[]): string {
    return fill(this.english(text) ?? text, args).replace(ZERO_WIDTH_SPACE, '');
  }

  /**
   * A text that arrives filled in (an engine message, a stored notice): the exact entry when
   * there is one, else the template it was filled from, with each argument translated when the
   * argument itself is a dictionary entry (a field label, for instance) or filled from one.
   */
  message(text: string): string {
    const exact = this.english(text);
    if (exact !== undefined || this.lang === 'zh') return (exact ?? text).replace(ZERO_WIDTH_SPACE, '');
    for (const template of this.compiled()) {
      const m = template.pattern.exec(text);
      if (!m) continue;
      const args: string[] = [];
      template.indices.forEach((index, k) => {
        const arg = m[k + 1];
        // An argument that was itself filled from a template (a clause the engine appends) is
        // translated the same way; it is always shorter than the text, so this ends.
        args[index] = this.english(arg) ?? (arg.length < text.length && CJK.test(arg) ? this.message(arg) : arg);
      });
      return template.english
        .replace(PLACEHOLDER, (whole, index: string) => args[Number(index)] ?? whole)
        .replace(ZERO_WIDTH_SPACE, '');
    }
    return text.replace(ZERO_WIDTH_SPACE, '');
  }

  private english(text: string): string | undefined {
    if (this.lang === 'zh') return undefined;
    const value = Object.prototype.hasOwnProperty.call(this.dictionary, text) ? this.dictionary[text] : undefined;
    return typeof value === 'string' && value !== '' ? value : undefined;
  }

  // Templates with the most fixed text first, so the most specific one wins.
  private compiled(): Template[] {
    if (this.templates) return this.templates;
    const list: Template[] = [];
    for (const [chinese, english] of Object.entries(this.dictionary)) {
      if (english && /\{\d+\}/.test(chinese)) list.push(compileTemplate(chinese, english));
    }
    list.sort((a, b) => b.literalLength - a.literalLength);
    this.templates = list;
    return list;
  }
}
