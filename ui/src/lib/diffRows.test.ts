import { describe, expect, it } from "vitest";
import { buildDiffRows, displayItems, rowSegments } from "./diffRows";

describe("buildDiffRows", () => {
  it("pairs changed lines and marks the changed words", () => {
    const rows = buildDiffRows("a\ntoken=abc123 ok\nb\n", "a\ntoken=<SECRET> ok\nb\n");
    expect(rows.map((r) => r.kind)).toEqual(["same", "changed", "same"]);
    const changed = rows[1];
    const [left, right] = rowSegments(changed);
    const marked = (segs: { text: string; changed: boolean }[] | null) =>
      segs!.filter((s) => s.changed).map((s) => s.text).join("");
    expect(marked(left)).toBe("abc123");
    expect(marked(right)).toBe("<SECRET>");
    expect([left!.map((s) => s.text).join(""), right!.map((s) => s.text).join("")]).toEqual([
      "token=abc123 ok",
      "token=<SECRET> ok",
    ]);
    expect([changed.left!.num, changed.right!.num]).toEqual([2, 2]);
    expect(rowSegments(rows[0])).toEqual([[{ text: "a", changed: false }], [{ text: "a", changed: false }]]);
  });

  it("lists unpaired removed and added lines with their own numbers", () => {
    const rows = buildDiffRows("k\n-----BEGIN\nx\ny\n-----END\n", "k\n<SECRET>\n");
    expect(rows.map((r) => [r.kind, r.left?.num ?? null, r.right?.num ?? null])).toEqual([
      ["same", 1, 1],
      ["changed", 2, 2],
      ["removed", 3, null],
      ["removed", 4, null],
      ["removed", 5, null],
    ]);
  });

  it("has no rows for two empty texts", () => {
    expect(buildDiffRows("", "")).toEqual([]);
  });
});

describe("displayItems", () => {
  const lines = (n: number, changeAt: number[]) => {
    const old = Array.from({ length: n }, (_, i) => `line ${i}`);
    const neu = old.map((l, i) => (changeAt.includes(i) ? `${l} <SECRET>` : l));
    return buildDiffRows(old.join("\n"), neu.join("\n"));
  };

  it("keeps three lines of context around a change and folds the rest", () => {
    const rows = lines(20, [10]);
    const items = displayItems(rows, 3, new Set(), 1000);
    expect(items.map((i) => (i.type === "fold" ? `fold ${i.from}-${i.to}` : i.index))).toEqual([
      "fold 0-7", 7, 8, 9, 10, 11, 12, 13, "fold 14-20",
    ]);
  });

  it("shows an unfolded stretch", () => {
    const rows = lines(20, [10]);
    const items = displayItems(rows, 3, new Set(["fold-0"]), 1000);
    expect(items.filter((i) => i.type === "row")).toHaveLength(14);
    expect(items.at(-1)).toMatchObject({ type: "fold", from: 14 });
  });

  it("folds everything when nothing changed", () => {
    expect(displayItems(lines(5, []), 3, new Set(), 1000)).toEqual([{ type: "fold", key: "fold-0", from: 0, to: 5 }]);
  });

  it("folds what lies past the drawing limit", () => {
    const rows = lines(50, Array.from({ length: 50 }, (_, i) => i));
    const items = displayItems(rows, 3, new Set(), 10);
    expect(items.filter((i) => i.type === "row")).toHaveLength(10);
    expect(items.at(-1)).toEqual({ type: "fold", key: "rest", from: 10, to: 50 });
  });
});
