import { APP_VERSION } from "../lib/clientSync";

export interface RuleCounts {
  total: number;
  custom: number;
}

export interface AppFooterProps {
  ruleCounts: RuleCounts | null;
  offline: boolean;
}

export function AppFooter({ ruleCounts, offline }: AppFooterProps) {
  const counts = ruleCounts ? `${ruleCounts.total} (custom: ${ruleCounts.custom})` : "fetching…";
  return (
    <footer className="mt-6 w-full border-t text-sm text-muted-foreground">
      <div className="mx-auto flex max-w-6xl flex-wrap items-center justify-between gap-x-4 gap-y-1 px-4 py-3">
        <div className="flex flex-wrap items-center gap-x-3 gap-y-1">
          <span data-testid="rule-counts">Rules loaded: {counts}</span>{" "}
          <span data-testid="network-mode">• {offline ? "Offline mode" : "Online"}</span>
        </div>
        <span className="opacity-80">{APP_VERSION}</span>
      </div>
    </footer>
  );
}
