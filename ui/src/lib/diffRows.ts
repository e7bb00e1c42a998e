// Side-by-side rows of a line diff, with the changed words marked inside changed lines.

import { diffLines, diffWordsWithSpace, type Change } from "diff";

export interface Segment {
  text: string;
  changed: boolean;
}

export interface Cell {
  num: number;
  text: string;
}

export type RowKind = "same" | "changed" | "removed" | "added";

export interface DiffRow {
  kind: RowKind;
  left: Cell | null;
  right: Cell | null;
}

/** Budgets that keep a very large text from holding up the page. */
export const LINE_DIFF_TIMEOUT_MS = 1500;
export const WORD_DIFF_TIMEOUT_MS = 200;
export const WORD_DIFF_MAX_LINE = 20_000;

function splitLines(value: string): string[] {
  if (value === "") return [];
  const lines = value.split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines.map((line) => (line.endsWith("\r") ? line.slice(0, -1) : line));
}

function whole(text: string, changed: boolean): Segment[] {
  return [{ text, changed }];
}

export function wordSegments(oldLine: string, newLine: string): [Segment[], Segment[]] {
  if (oldLine.length > WORD_DIFF_MAX_LINE || newLine.length > WORD_DIFF_MAX_LINE) {
    return [whole(oldLine, true), whole(newLine, true)];
  }
  const parts = diffWordsWithSpace(oldLine, newLine, { timeout: WORD_DIFF_TIMEOUT_MS });
  if (!parts) return [whole(oldLine, true), whole(newLine, true)];
  const left: Segment[] = [];
  const right: Segment[] = [];
  for (const part of parts) {
    if (!part.added) left.push({ text: part.value, changed: !!part.removed });
    if (!part.removed) right.push({ text: part.value, changed: !!part.added });
  }
  return [left, right];
}

function lineChanges(oldValue: string, newValue: string): Change[] {
  const changes = diffLines(oldValue, newValue, { timeout: LINE_DIFF_TIMEOUT_MS });
  if (changes) return changes;
  // Too large to compare in time: one replaced block, paired line by line.
  return [
    { value: oldValue, removed: true, added: false, count: splitLines(oldValue).length },
    { value: newValue, removed: false, added: true, count: splitLines(newValue).length },
  ];
}

export function buildDiffRows(oldValue: string, newValue: string): DiffRow[] {
  const rows: DiffRow[] = [];
  const changes = lineChanges(oldValue, newValue);
  let leftNum = 0;
  let rightNum = 0;

  for (let i = 0; i < changes.length; i++) {
    const change = changes[i];
    if (!change.added && !change.removed) {
      for (const text of splitLines(change.value)) {
        rows.push({ kind: "same", left: { num: ++leftNum, text }, right: { num: ++rightNum, text } });
      }
      continue;
    }
    const removed = change.removed ? splitLines(change.value) : [];
    let added: string[] = [];
    if (change.added) {
      added = splitLines(change.value);
    } else if (changes[i + 1]?.added) {
      added = splitLines(changes[i + 1].value);
      i++;
    }
    const paired = Math.min(removed.length, added.length);
    for (let k = 0; k < Math.max(removed.length, added.length); k++) {
      if (k < paired) {
        rows.push({ kind: "changed", left: { num: ++leftNum, text: removed[k] }, right: { num: ++rightNum, text: added[k] } });
      } else if (k < removed.length) {
        rows.push({ kind: "removed", left: { num: ++leftNum, text: removed[k] }, right: null });
      } else {
        rows.push({ kind: "added", left: null, right: { num: ++rightNum, text: added[k] } });
      }
    }
  }
  return rows;
}

const segmentCache = new WeakMap<DiffRow, [Segment[] | null, Segment[] | null]>();

/** The left and right segments of a row; the words of a changed line are compared when drawn. */
export function rowSegments(row: DiffRow): [Segment[] | null, Segment[] | null] {
  const cached = segmentCache.get(row);
  if (cached) return cached;
  const changed = row.kind !== "same";
  const segments: [Segment[] | null, Segment[] | null] =
    row.kind === "changed"
      ? wordSegments(row.left!.text, row.right!.text)
      : [row.left ? whole(row.left.text, changed) : null, row.right ? whole(row.right.text, changed) : null];
  segmentCache.set(row, segments);
  return segments;
}

export type DisplayItem =
  | { type: "row"; index: number }
  | { type: "fold"; key: string; from: number; to: number };

/**
 * Which rows to draw: unchanged stretches more than `context` rows away from a change are folded,
 * unless unfolded; after `limit` drawn rows the rest is folded too.
 */
export function displayItems(
  rows: DiffRow[],
  context: number,
  unfolded: ReadonlySet<string>,
  limit: number,
): DisplayItem[] {
  const near = new Uint8Array(rows.length);
  rows.forEach((row, i) => {
    if (row.kind === "same") return;
    for (let k = Math.max(0, i - context); k <= Math.min(rows.length - 1, i + context); k++) near[k] = 1;
  });

  const items: DisplayItem[] = [];
  let drawn = 0;
  let i = 0;
  while (i < rows.length) {
    if (drawn >= limit) {
      items.push({ type: "fold", key: "rest", from: i, to: rows.length });
      break;
    }
    if (near[i]) {
      items.push({ type: "row", index: i });
      drawn++;
      i++;
      continue;
    }
    let end = i;
    while (end < rows.length && !near[end]) end++;
    const key = `fold-${i}`;
    if (unfolded.has(key)) {
      for (let k = i; k < end && drawn < limit; k++, i++) {
        items.push({ type: "row", index: k });
        drawn++;
      }
      if (i < end && drawn >= limit) continue;
    } else {
      items.push({ type: "fold", key, from: i, to: end });
    }
    i = end;
  }
  return items;
}
