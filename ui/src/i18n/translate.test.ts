import { describe, expect, it } from 'vitest';
import { fill, mergeTables, Translator } from './translate';

const dictionary = mergeTables({
  b: { 生成: 'Generate', '没有这个模块：{0}': 'No such module: {0}', 中文: '' },
  a: { 生成: 'Make', '「{0}」超出 {1}–{2}，已调整为 {3}': '"{0}" is outside {1}–{2}; set to {3}', 光斑数: 'Number of spots' },
  c: { '第{0}步：{1}': 'Step {0}: {1}', '第{0}步：{1}，{2}': 'Step {0}: {1}, then {2}', '{1}在{0}': '{1} at {0}', '已改写分组和效应{0}': 'Groups and effects rewritten{0}', '（共 {0} 组）': ' ({0} groups)' },
});

describe('Translator.t', () => {
  it.each([
    ['zh', '生成', undefined, '生成'],
    ['en', '生成', undefined, 'Generate'], // the later table wins
    ['en', '中文', undefined, '中文'], // an empty twin keeps the Chinese text
    ['en', '没有词条', undefined, '没有词条'],
    ['en', '没有这个模块：{0}', ['qpcr'], 'No such module: qpcr'],
    ['zh', '没有这个模块：{0}', ['qpcr'], '没有这个模块：qpcr'],
    ['en', '没有这个模块：{0}', [], 'No such module: {0}'], // no arguments, no replacement
    ['en', '第{0}步：{1}', ['2'], 'Step 2: {1}'], // a placeholder without argument stays
    ['en', 'a\u200Bb{0}', ['\u200B'], 'ab'], // zero-width spaces go, also from arguments
  ] as const)('%s %s %j → %s', (lang, text, args, expected) => {
    expect(new Translator(lang, dictionary).t(text, args)).toBe(expected);
  });

  it('fills the English text after translation, so argument order may differ', () => {
    expect(new Translator('en', dictionary).t('{1}在{0}', ['北京', '会议'])).toBe('会议 at 北京');
    expect(fill('{0}{0}{1}', ['x'])).toBe('xx{1}');
  });
});

describe('Translator.message', () => {
  const en = new Translator('en', dictionary);
  it.each([
    ['没有这个模块：qpcr', 'No such module: qpcr'],
    ['生成', 'Generate'],
    // arguments that are entries themselves are translated too
    ['「光斑数」超出 0–24，已调整为 24', '"Number of spots" is outside 0–24; set to 24'],
    // the template with more fixed text wins over a shorter one that also matches
    ['第3步：甲，乙', 'Step 3: 甲, then 乙'],
    ['第3步：甲', 'Step 3: 甲'],
    // an argument filled from a template of its own
    ['已改写分组和效应（共 2 组）', 'Groups and effects rewritten (2 groups)'],
    ['一段没有模板的话', '一段没有模板的话'],
    ['没有这个模块：', 'No such module: '],
  ])('%s → %s', (text, expected) => {
    expect(en.message(text)).toBe(expected);
  });

  it('leaves Chinese messages as they are in Chinese mode', () => {
    expect(new Translator('zh', dictionary).message('没有这个模块：qpcr')).toBe('没有这个模块：qpcr');
  });
});
