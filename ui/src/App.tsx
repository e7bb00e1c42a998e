import { useCallback, useState } from "react";
import { Toaster } from "sonner";
import { AppFooter } from "./components/AppFooter";
import { AppHeader } from "./components/AppHeader";
import { useCompact } from "./hooks/useCompact";
import { useRoute } from "./hooks/useRoute";
import { useRuleCounts } from "./hooks/useRuleCounts";
import { useRuleSync } from "./hooks/useRuleSync";
import { useReportSender, useUsageReport } from "./hooks/useUsageReport";
import { loadDeviceId } from "./lib/deviceId";
import { endpoints as loadEndpoints } from "./lib/endpoints";
import { readSetting, SETTING_KEYS, writeSetting } from "./lib/storage";
import { rootIsDark, storeTheme } from "./lib/theme";
import { routeOfPath, tabValueOf } from "./routes";

export function App() {
  const [route, setTab] = useRoute();
  const compact = useCompact();
  const [offline, setOfflineState] = useState(() => readSetting(SETTING_KEYS.offline) === "1");
  const [rulesetVersion, setRulesetVersion] = useState<string | null>(null);
  const [themeDark, setThemeDark] = useState(rootIsDark);
  const [deviceId] = useState(loadDeviceId);
  const [{ RULES_URL, JWKS_URL, SYNC_URL }] = useState(loadEndpoints);

  const setOffline = useCallback((next: boolean) => {
    setOfflineState(next);
    writeSetting(SETTING_KEYS.offline, next ? "1" : "0");
  }, []);

  const toggleTheme = useCallback((dark: boolean) => {
    setThemeDark(dark);
    storeTheme(dark);
  }, []);

  // The effects run in this order: rule counts, rule sync, usage report.
  const [ruleCounts, refreshRuleCounts] = useRuleCounts(rulesetVersion);
  const sendReport = useReportSender({ offline, deviceId, syncUrl: SYNC_URL, rulesetVersion });
  useRuleSync({
    offline,
    rulesUrl: RULES_URL,
    jwksUrl: JWKS_URL,
    onApplied: (version) => {
      setRulesetVersion(version);
      void sendReport("rules_applied");
    },
    onAnswered: refreshRuleCounts,
  });
  useUsageReport(offline, sendReport);

  const View = routeOfPath(route)?.View;

  return (
    <div className="flex min-h-screen flex-col bg-background">
      <AppHeader
        tabValue={tabValueOf(route)}
        setTab={setTab}
        offline={offline}
        setOffline={setOffline}
        themeDark={themeDark}
        toggleTheme={toggleTheme}
        compact={compact}
      />
      <main className="w-full flex-1">
        <div className="mx-auto max-w-6xl p-4">{View ? <View key={route} /> : null}</div>
      </main>
      <AppFooter ruleCounts={ruleCounts} offline={offline} />
      <Toaster
        position="bottom-right"
        theme="system"
        richColors
        closeButton
        duration={4000}
        style={
          {
            "--normal-bg": "var(--popover)",
            "--normal-text": "var(--popover-foreground)",
            "--normal-border": "var(--border)",
          } as React.CSSProperties
        }
      />
    </div>
  );
}
