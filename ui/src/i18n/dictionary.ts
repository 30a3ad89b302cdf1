// The shipped dictionary: the named sub-tables of this folder merged in name order, over the
// display texts of the module catalogue (names, labels, options, presets), which carry their
// English twins in the metas themselves.
import type { CatalogueData } from '../catalogue/catalogue';
import { mergeTables, type Dictionary } from './translate';

const files = import.meta.glob<Dictionary>('./dictionary/*.json', { eager: true, import: 'default' });

/** The page's own sub-tables by name (the file name without folder and extension). */
export const pageTables: Record<string, Dictionary> = Object.fromEntries(
  Object.entries(files).map(([file, table]) => [file.replace(/^.*\/|\.json$/g, ''), table]),
);

/** Every Chinese text of the catalogue with its English twin. */
export function catalogueTable(data: CatalogueData): Dictionary {
  const table: Record<string, string> = {};
  const visit = (value: unknown): void => {
    if (Array.isArray(value)) {
      value.forEach(visit);
      return;
    }
    if (value === null || typeof value !== 'object') return;
    const record = value as Record<string, unknown>;
    for (const [key, text] of Object.entries(record)) {
      const twin = record[`${key}En`];
      if (typeof text === 'string' && typeof twin === 'string' && twin !== '' && !(text in table)) table[text] = twin;
      visit(text);
    }
  };
  visit(data);
  return table;
}

/** The dictionary of the page: catalogue texts first, the page's own tables over them. */
export function buildDictionary(data: CatalogueData): Dictionary {
  return mergeTables({ '0-catalogue': catalogueTable(data), ...pageTables });
}
