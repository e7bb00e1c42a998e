import { readSetting, SETTING_KEYS, writeSetting } from "./storage";

const DARK = "dark";
export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

function root(): HTMLElement {
  return document.documentElement;
}

export function setDarkClass(dark: boolean): void {
  root().classList.toggle(DARK, dark);
}

export function rootIsDark(): boolean {
  return root().classList.contains(DARK);
}

function subscribe(query: MediaQueryList, onChange: (dark: boolean) => void): void {
  const listener = (event: MediaQueryListEvent) => onChange(event.matches);
  try {
    if (typeof query.addEventListener !== "function") throw new TypeError("no addEventListener");
    query.addEventListener("change", listener);
  } catch {
    query.addListener?.(listener);
  }
}

/**
 * Applies the stored theme, or follows the system colour scheme when none is stored. Runs once,
 * before the first render; the system subscription is never removed.
 */
export function applyInitialTheme(): void {
  const stored = readSetting(SETTING_KEYS.theme);
  if (stored === "dark" || stored === "light") {
    setDarkClass(stored === "dark");
    return;
  }
  if (typeof window.matchMedia !== "function") {
    setDarkClass(false);
    return;
  }
  const query = window.matchMedia(DARK_SCHEME_QUERY);
  setDarkClass(query.matches);
  subscribe(query, setDarkClass);
}

/** Applies and stores the user's choice of theme. */
export function storeTheme(dark: boolean): void {
  setDarkClass(dark);
  writeSetting(SETTING_KEYS.theme, dark ? "dark" : "light");
}
