import { Moon, Sun } from "lucide-react";
import { cn } from "../lib/utils";
import { ROUTES } from "../routes";
import { Switch } from "./ui/switch";
import { Tabs, TabsList, TabsTrigger } from "./ui/tabs";

export interface AppHeaderProps {
  tabValue: string;
  setTab: (tab: string) => void;
  offline: boolean;
  setOffline: (offline: boolean) => void;
  themeDark: boolean;
  toggleTheme: (dark: boolean) => void;
  compact: boolean;
}

export function AppHeader({
  tabValue,
  setTab,
  offline,
  setOffline,
  themeDark,
  toggleTheme,
  compact,
}: AppHeaderProps) {
  return (
    <header className="w-full border-b bg-background/95">
      <div className="mx-auto flex max-w-6xl flex-col gap-2 px-3 py-2 sm:flex-row sm:items-center sm:justify-between sm:px-4 sm:py-3">
        <div className="flex flex-wrap items-center gap-x-4 gap-y-2">
          <h1 className="text-base font-semibold tracking-tight sm:text-xl">Morvellan Client</h1>
          {compact ? (
            <div className="flex items-center gap-2">
              <label htmlFor="navSelect" className="text-xs text-muted-foreground">
                Go to
              </label>
              <select
                id="navSelect"
                value={tabValue}
                onChange={(e) => setTab(e.target.value)}
                className="h-8 rounded-md border border-input bg-background px-2 text-sm shadow-xs outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring"
              >
                {ROUTES.map((route) => (
                  <option key={route.tab} value={route.tab}>
                    {route.short}
                  </option>
                ))}
              </select>
            </div>
          ) : (
            <Tabs value={tabValue} onValueChange={setTab}>
              <TabsList>
                {ROUTES.map((route) => (
                  <TabsTrigger
                    key={route.tab}
                    value={route.tab}
                    onClick={() => {
                      window.location.hash = `#${route.path}`;
                    }}
                  >
                    {route.label}
                  </TabsTrigger>
                ))}
              </TabsList>
            </Tabs>
          )}
        </div>
        <div className="flex items-center gap-3">
          <button
            type="button"
            title="Hard offline mode: block all network calls"
            aria-pressed={offline}
            onClick={() => setOffline(!offline)}
            className={cn(
              "inline-flex h-7 cursor-pointer items-center rounded-md border px-2.5 text-xs font-medium transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring",
              offline
                ? "border-orange-500 bg-orange-500/10 text-orange-600 dark:text-orange-400"
                : "text-muted-foreground hover:bg-accent hover:text-accent-foreground",
            )}
          >
            {"\u2708\uFE0E "}
            {offline ? "Offline" : "Online"}
          </button>
          <div className="flex items-center gap-1.5 text-muted-foreground">
            <Sun className="size-4" aria-hidden="true" />
            <Switch checked={themeDark} onCheckedChange={toggleTheme} aria-label="Dark theme" />
            <Moon className="size-4" aria-hidden="true" />
          </div>
        </div>
      </div>
    </header>
  );
}
