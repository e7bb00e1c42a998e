// The usage report: the sender bound to the current values, and the reports sent while online.

import { useCallback, useEffect } from "react";
import { REPORT_PERIOD_MS, sendClientSync, type ClientSyncContext, type SyncTrigger } from "../lib/clientSync";

export type ReportSender = (trigger: SyncTrigger) => Promise<void>;

/** Sends a report made with the values of this render. */
export function useReportSender({ offline, deviceId, syncUrl, rulesetVersion }: ClientSyncContext): ReportSender {
  return useCallback(
    (trigger: SyncTrigger) => sendClientSync(trigger, { offline, deviceId, syncUrl, rulesetVersion }),
    [offline, deviceId, syncUrl, rulesetVersion],
  );
}

/** "startup" now, then "periodic" every 300 seconds, while online; again whenever the values change. */
export function useUsageReport(offline: boolean, send: ReportSender): void {
  useEffect(() => {
    if (offline) return;
    void send("startup");
    const timer = window.setInterval(() => void send("periodic"), REPORT_PERIOD_MS);
    return () => window.clearInterval(timer);
  }, [offline, send]);
}
