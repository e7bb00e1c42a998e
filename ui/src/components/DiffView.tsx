import { Fragment, useMemo, useState } from "react";
import { buildDiffRows, displayItems, rowSegments, type DiffRow, type Segment } from "../lib/diffRows";
import { cn } from "../lib/utils";

export const DIFF_CONTEXT_LINES = 3;
const DRAW_STEP = 1000;

export interface DiffViewProps {
  oldValue: string;
  newValue: string;
  splitView?: boolean;
  hideLineNumbers?: boolean;
}

type Side = "left" | "right";

const LINE_BG: Record<string, string> = {
  "changed-left": "bg-diff-removed",
  "removed-left": "bg-diff-removed",
  "changed-right": "bg-diff-added",
  "added-right": "bg-diff-added",
};

const MARKER: Record<string, string> = {
  "changed-left": "-",
  "removed-left": "-",
  "changed-right": "+",
  "added-right": "+",
};

function lineClass(row: DiffRow, side: Side): string {
  const key = `${row.kind}-${side}`;
  if (LINE_BG[key]) return LINE_BG[key];
  const cell = side === "left" ? row.left : row.right;
  return cell ? "" : "bg-muted/40";
}

function CellContent({ segments, side }: { segments: Segment[] | null; side: Side }) {
  if (!segments) return null;
  const wordClass = side === "left" ? "bg-diff-removed-word" : "bg-diff-added-word";
  return (
    <>
      {segments.map((seg, i) =>
        seg.changed && segments.length > 1 ? (
          <span key={i} className={cn("rounded-[2px]", wordClass)} data-diff-word={side === "left" ? "removed" : "added"}>
            {seg.text}
          </span>
        ) : (
          <Fragment key={i}>{seg.text}</Fragment>
        ),
      )}
    </>
  );
}

function SideCells({
  row,
  side,
  hideLineNumbers,
  split,
}: {
  row: DiffRow;
  side: Side;
  hideLineNumbers: boolean;
  split: boolean;
}) {
  const cell = side === "left" ? row.left : row.right;
  const bg = lineClass(row, side);
  const key = `${row.kind}-${side}`;
  const divider = side === "right" && split ? "border-l" : "";
  return (
    <>
      {!hideLineNumbers && (
        <td className={cn("select-none px-2 text-right align-top text-muted-foreground/80", divider, bg)}>
          {cell?.num ?? ""}
        </td>
      )}
      <td className={cn("select-none text-center align-top text-muted-foreground", hideLineNumbers && divider, bg)}>{MARKER[key] ?? ""}</td>
      <td className={cn("whitespace-pre-wrap break-words px-2 align-top [overflow-wrap:anywhere]", bg)}>
        <CellContent segments={rowSegments(row)[side === "left" ? 0 : 1]} side={side} />
      </td>
    </>
  );
}

export function DiffView({ oldValue, newValue, splitView = true, hideLineNumbers = false }: DiffViewProps) {
  const rows = useMemo(() => buildDiffRows(oldValue, newValue), [oldValue, newValue]);
  const [unfolded, setUnfolded] = useState<ReadonlySet<string>>(() => new Set());
  const [limit, setLimit] = useState(DRAW_STEP);
  const items = useMemo(
    () => displayItems(rows, DIFF_CONTEXT_LINES, unfolded, limit),
    [rows, unfolded, limit],
  );

  const maxNum = rows.reduce((m, r) => Math.max(m, r.left?.num ?? 0, r.right?.num ?? 0), 0);
  const gutter = `${Math.max(36, String(maxNum).length * 8 + 16)}px`;
  const columns = (hideLineNumbers ? 2 : 3) * (splitView ? 2 : 1);

  const unfold = (key: string) => {
    if (key === "rest") {
      setLimit((l) => l + DRAW_STEP);
      return;
    }
    setUnfolded((prev) => new Set(prev).add(key));
  };

  return (
    <div
      className="min-h-[50vh] max-h-[75vh] overflow-auto rounded-md border bg-background text-sm shadow-xs"
      data-testid="diff-view"
    >
      <table className="w-full table-fixed border-collapse font-mono text-[12.5px] leading-5">
        <colgroup>
          {(splitView ? ["left", "right"] : ["one"]).map((side) => (
            <Fragment key={side}>
              {!hideLineNumbers && <col style={{ width: gutter }} />}
              <col style={{ width: "1.25rem" }} />
              <col />
            </Fragment>
          ))}
        </colgroup>
        <tbody>
          {items.map((item) => {
            if (item.type === "fold") {
              const count = item.to - item.from;
              return (
                <tr key={item.key}>
                  <td colSpan={columns} className="p-0">
                    <button
                      type="button"
                      onClick={() => unfold(item.key)}
                      className="w-full cursor-pointer bg-muted/70 px-3 py-1 text-left text-xs text-muted-foreground hover:bg-accent hover:text-accent-foreground"
                    >
                      {`Expand ${count} line${count === 1 ? "" : "s"} ...`}
                    </button>
                  </td>
                </tr>
              );
            }
            const row = rows[item.index];
            if (splitView) {
              return (
                <tr key={item.index} data-diff-row={row.kind}>
                  <SideCells row={row} side="left" hideLineNumbers={hideLineNumbers} split />
                  <SideCells row={row} side="right" hideLineNumbers={hideLineNumbers} split />
                </tr>
              );
            }
            // One column: a changed line shows as its removed form, then its added form.
            const sides: Side[] = row.kind === "same" || row.kind === "added" ? ["right"] : row.kind === "removed" ? ["left"] : ["left", "right"];
            return sides.map((side) => (
              <tr key={`${item.index}-${side}`} data-diff-row={row.kind}>
                <SideCells row={row} side={side} hideLineNumbers={hideLineNumbers} split={false} />
              </tr>
            ));
          })}
        </tbody>
      </table>
    </div>
  );
}
