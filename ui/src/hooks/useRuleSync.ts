// Rule sync at start-up and on every return to online mode, with the ETag of the last applied pack.

import { useEffect } from "react";
import { syncRules } from "../lib/commands";
import { readSetting, SETTING_KEYS, writeSetting } from "../lib/storage";

export interface RuleSyncOptions {
  offline: boolean;
  rulesUrl: string;
  jwksUrl: string;
  /** A pack was applied: its version, or null when it names none. */
  onApplied: (version: string | null) => void;
  /** Every answer, applied or not. */
  onAnswered: () => void;
}

export function useRuleSync({ offline, rulesUrl, jwksUrl, onApplied, onAnswered }: RuleSyncOptions): void {
  useEffect(() => {
    if (offline) return;
    const storedEtag = readSetting(SETTING_KEYS.rulesEtag);
    syncRules({ rulesUrl, jwksUrl, etag: storedEtag ? storedEtag : null }).then(
      (answer) => {
        if (answer && answer.applied === true) {
          if (typeof answer.etag === "string" && answer.etag !== "") {
            writeSetting(SETTING_KEYS.rulesEtag, answer.etag);
          }
          onApplied(typeof answer.version === "string" && answer.version !== "" ? answer.version : null);
        }
        onAnswered();
      },
      (reason) => {
        console.warn("Rule sync failed; using built-in rules", reason);
      },
    );
    // Runs on `offline` alone; the callbacks are those of the render that started the sync.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [offline]);
}
