import { useEffect, useState } from "react";
import { listRules, type RuleRow } from "../lib/commands";
import { cn } from "../lib/utils";

const LOAD_FAILED = "Failed to load rules";

function loadErrorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  const message = (reason as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : LOAD_FAILED;
}

export function RulesView() {
  const [ruleRows, setRuleRows] = useState<RuleRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);

  useEffect(() => {
    let mounted = true;
    listRules()
      .then(
        (answer) => {
          const rules = Array.isArray(answer?.rules) ? answer.rules : [];
          if (mounted) setRuleRows(rules.filter((r) => r !== null && typeof r === "object"));
        },
        (reason) => {
          if (mounted) setLoadError(loadErrorText(reason));
        },
      )
      .finally(() => {
        if (mounted) setLoading(false);
      });
    return () => {
      mounted = false;
    };
  }, []);

  return (
    <div className="flex flex-col gap-4">
      <div>
        <h2 className="text-lg font-semibold">Rules (view only)</h2>
        <p className="text-sm text-muted-foreground">Built-in rules come first, followed by your custom rules.</p>
      </div>
      {loading ? (
        <p className="text-sm text-muted-foreground">Loading…</p>
      ) : loadError !== null ? (
        <p className="text-sm text-red-600 dark:text-red-400" role="alert">
          {loadError}
        </p>
      ) : (
        <div className="overflow-x-auto rounded-md border shadow-xs">
          <table className="w-full text-sm">
            <thead className="bg-muted text-left">
              <tr>
                <th className="w-12 p-2 font-medium">#</th>
                <th className="p-2 font-medium">Name</th>
                <th className="w-28 p-2 font-medium">Priority</th>
                <th className="w-32 p-2 font-medium">Source</th>
              </tr>
            </thead>
            <tbody>
              {ruleRows.map((rule, i) => (
                <tr key={i} className="border-t transition-colors hover:bg-muted/40">
                  <td className="p-2 text-muted-foreground tabular-nums">{i + 1}</td>
                  <td className="p-2 font-mono">{rule.name}</td>
                  <td className="p-2 tabular-nums">{rule.priority}</td>
                  <td className="p-2">
                    <span
                      className={cn(
                        "inline-flex items-center rounded-md border px-1.5 py-0.5 text-xs",
                        rule.source === "custom"
                          ? "border-purple-500 text-purple-600 dark:border-purple-400 dark:text-purple-400"
                          : "text-muted-foreground",
                      )}
                    >
                      {rule.source}
                    </span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
