import { useCallback, useEffect, useState } from "react";
import { Toaster } from "sonner";
import { AppFooter, type RuleCounts } from "./components/AppFooter";
import { AppHeader } from "./components/AppHeader";
import { invoke } from "./lib/bridge";
import { REPORT_PERIOD_MS, sendClientSync as sendReport, type SyncTrigger } from "./lib/clientSync";
import { loadDeviceId } from "./lib/deviceId";
import { endpoints as loadEndpoints } from "./lib/endpoints";
import { readSetting, SETTING_KEYS, writeSetting } from "./lib/storage";
import { rootIsDark, storeTheme } from "./lib/theme";
import { PasteRedactView } from "./views/PasteRedactView";
import { RulesView } from "./views/RulesView";
import { StreamsView } from "./views/StreamsView";

export const COMPACT_BELOW_PX = 560;

const TAB_PATHS: Record<string, string> = { paste: "/", streams: "/streams", rules: "/rules" };
const ROUTE_TABS: Record<string, string> = { "/": "paste", "/streams": "streams", "/rules": "rules" };

const VIEWS: Record<string, () => React.JSX.Element> = {
  "/": PasteRedactView,
  "/streams": StreamsView,
  "/rules": RulesView,
};

/** The route of a location hash: "/" for nothing, "/files" read as "/". */
export function routeFromHash(hash: string): string {
  const path = hash.startsWith("#") ? hash.slice(1) : hash;
  if (path === "" || path === "/files") return "/";
  return path;
}

export function tabValueOf(route: string): string {
  return ROUTE_TABS[route] ?? "paste";
}

function isCompact(): boolean {
  return window.innerWidth < COMPACT_BELOW_PX;
}

interface RuleInfoAnswer {
  total?: unknown;
  custom?: unknown;
}

interface SyncAnswer {
  applied?: unknown;
  etag?: unknown;
  version?: unknown;
  notModified?: unknown;
}

function countsOf(answer: unknown): RuleCounts | null {
  if (answer === null || typeof answer !== "object") return null;
  const { total, custom } = answer as RuleInfoAnswer;
  if (typeof total !== "number") return null;
  return { total, custom: typeof custom === "number" ? custom : 0 };
}

export function App() {
  const [route, setRoute] = useState(() => routeFromHash(window.location.hash));
  const [ruleCounts, setRuleCounts] = useState<RuleCounts | null>(null);
  const [offline, setOfflineState] = useState(() => readSetting(SETTING_KEYS.offline) === "1");
  const [rulesetVersion, setRulesetVersion] = useState<string | null>(null);
  const [compact, setCompact] = useState(isCompact);
  const [themeDark, setThemeDark] = useState(rootIsDark);
  const [deviceId] = useState(loadDeviceId);
  const [{ RULES_URL, JWKS_URL, SYNC_URL }] = useState(loadEndpoints);

  const setTab = useCallback((tab: string) => {
    const path = TAB_PATHS[tab] ?? "/";
    if (window.location.hash !== `#${path}`) window.location.hash = path;
    setRoute(path);
  }, []);

  const setOffline = useCallback((next: boolean) => {
    setOfflineState(next);
    writeSetting(SETTING_KEYS.offline, next ? "1" : "0");
  }, []);

  const toggleTheme = useCallback((dark: boolean) => {
    setThemeDark(dark);
    storeTheme(dark);
  }, []);

  // The report made with the values of this render.
  const sendClientSync = useCallback(
    (trigger: SyncTrigger) => sendReport(trigger, { offline, deviceId, syncUrl: SYNC_URL, rulesetVersion }),
    [offline, deviceId, SYNC_URL, rulesetVersion],
  );

  const refreshRuleCounts = useCallback(() => {
    invoke("rule_info").then(
      (answer) => {
        const counts = countsOf(answer);
        if (counts) setRuleCounts(counts);
      },
      () => {},
    );
  }, []);

  // 1. Hash and resize listeners.
  useEffect(() => {
    const onHashChange = () => setRoute(routeFromHash(window.location.hash));
    const onResize = () => setCompact(isCompact());
    window.addEventListener("hashchange", onHashChange);
    window.addEventListener("resize", onResize);
    setCompact(isCompact());
    return () => {
      window.removeEventListener("hashchange", onHashChange);
      window.removeEventListener("resize", onResize);
    };
  }, []);

  // 2. Rule counts, again whenever the applied pack changes.
  useEffect(() => {
    refreshRuleCounts();
  }, [rulesetVersion, refreshRuleCounts]);

  // 3. Rule sync at start-up and on every return to online mode.
  useEffect(() => {
    if (offline) return;
    const storedEtag = readSetting(SETTING_KEYS.rulesEtag);
    invoke<SyncAnswer>("sync_rules", {
      rulesUrl: RULES_URL,
      jwksUrl: JWKS_URL,
      etag: storedEtag ? storedEtag : null,
    }).then(
      (answer) => {
        if (answer && answer.applied === true) {
          if (typeof answer.etag === "string" && answer.etag !== "") {
            writeSetting(SETTING_KEYS.rulesEtag, answer.etag);
          }
          setRulesetVersion(typeof answer.version === "string" && answer.version !== "" ? answer.version : null);
          void sendClientSync("rules_applied");
        }
        refreshRuleCounts();
      },
      (reason) => {
        console.warn("Rule sync failed; using built-in rules", reason);
      },
    );
    // Runs on `offline` alone; the report uses the values of the render that started the sync.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [offline]);

  // 4. The usage report: "startup" now, then "periodic" every 300 seconds, while online.
  useEffect(() => {
    if (offline) return;
    void sendClientSync("startup");
    const timer = window.setInterval(() => void sendClientSync("periodic"), REPORT_PERIOD_MS);
    return () => window.clearInterval(timer);
  }, [offline, deviceId, SYNC_URL, rulesetVersion, sendClientSync]);

  const View = VIEWS[route];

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
