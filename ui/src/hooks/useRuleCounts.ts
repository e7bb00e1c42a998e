// The footer's rule counts: asked for at start-up, again whenever the applied pack changes, and
// whenever a caller refreshes them.

import { useCallback, useEffect, useState } from "react";
import type { RuleCounts } from "../components/AppFooter";
import { ruleInfo, type RuleInfoAnswer } from "../lib/commands";

function countsOf(answer: RuleInfoAnswer | null): RuleCounts | null {
  if (answer === null || typeof answer !== "object") return null;
  const { total, custom } = answer;
  if (typeof total !== "number") return null;
  return { total, custom: typeof custom === "number" ? custom : 0 };
}

/** The last counts the back end gave (null until then), and a refresh that keeps them on a failure. */
export function useRuleCounts(rulesetVersion: string | null): [RuleCounts | null, () => void] {
  const [ruleCounts, setRuleCounts] = useState<RuleCounts | null>(null);

  const refreshRuleCounts = useCallback(() => {
    ruleInfo().then(
      (answer) => {
        const counts = countsOf(answer);
        if (counts) setRuleCounts(counts);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    refreshRuleCounts();
  }, [rulesetVersion, refreshRuleCounts]);

  return [ruleCounts, refreshRuleCounts];
}
