import { describe, expect, it } from 'vitest';
import { Translator } from '../i18n/translate';
import { noticeText } from './notice';

const dictionary = {
  '「{0}」超出 {1}–{2}，已调整为 {3}': '"{0}" is outside {1}–{2}; set to {3}',
  '「{0}」不是数值，已恢复默认': '"{0}" is not a number; restored the default',
  光斑数: 'Number of spots',
  '保存失败：{0}': 'Saving failed: {0}',
  '整段；含分号': 'One message; with a semicolon',
  '这不是有效的工程文件': 'This is not a valid project file',
};

describe('noticeText', () => {
  it.each([
    ['en', { kind: 'warn', text: '「光斑数」超出 0–24，已调整为 24；「峰值」不是数值，已恢复默认' }, '"Number of spots" is outside 0–24; set to 24; "峰值" is not a number; restored the default'],
    ['zh', { kind: 'warn', text: '「光斑数」超出 0–24，已调整为 24；「峰值」不是数值，已恢复默认' }, '「光斑数」超出 0–24，已调整为 24；「峰值」不是数值，已恢复默认'],
    ['en', { kind: 'error', text: '保存失败：{0}', args: ['a；b'] }, 'Saving failed: a；b'],
    // a message that holds the joiner itself is translated whole
    ['en', { kind: 'error', text: '整段；含分号' }, 'One message; with a semicolon'],
    // an engine message passed as an argument is translated too
    ['en', { kind: 'error', text: '保存失败：{0}', args: ['这不是有效的工程文件'] }, 'Saving failed: This is not a valid project file'],
  ] as const)('%s %j', (lang, notice, expected) => {
    expect(noticeText(new Translator(lang, dictionary), notice)).toBe(expected);
  });
});
