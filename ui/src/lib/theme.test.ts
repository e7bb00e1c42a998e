import { describe, expect, it, vi } from "vitest";
import { applyInitialTheme, storeTheme } from "./theme";

type Listener = (e: { matches: boolean }) => void;

function stubScheme(dark: boolean, { refuseStandard = false } = {}) {
  const listeners: Listener[] = [];
  const query = {
    matches: dark,
    addEventListener: vi.fn((_type: string, fn: Listener) => {
      if (refuseStandard) throw new TypeError("not supported");
      listeners.push(fn);
    }),
    addListener: vi.fn((fn: Listener) => listeners.push(fn)),
  };
  vi.stubGlobal("matchMedia", vi.fn(() => query));
  return { query, change: (matches: boolean) => listeners.forEach((fn) => fn({ matches })) };
}

const isDark = () => document.documentElement.classList.contains("dark");

describe("theme before the first render", () => {
  it.each([
    ["dark", false, true],
    ["light", true, false],
  ])("applies a stored %s theme and ignores the system", (stored, systemDark, dark) => {
    localStorage.setItem("theme", stored);
    const { change } = stubScheme(systemDark);
    applyInitialTheme();
    expect(isDark()).toBe(dark);
    change(!dark);
    expect(isDark()).toBe(dark);
  });

  it.each([[null], ["blue"]])("follows the system scheme with a stored theme of %s", (stored) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    const { change } = stubScheme(true);
    applyInitialTheme();
    expect(isDark()).toBe(true);
    change(false);
    expect(isDark()).toBe(false);
  });

  it("keeps following the system after the switch is used", () => {
    const { change } = stubScheme(false);
    applyInitialTheme();
    storeTheme(true);
    expect(isDark()).toBe(true);
    change(false);
    expect(isDark()).toBe(false);
    expect(localStorage.getItem("theme")).toBe("dark");
  });

  it("uses the older listener form where the standard one is refused", () => {
    const { query, change } = stubScheme(false, { refuseStandard: true });
    applyInitialTheme();
    expect(query.addListener).toHaveBeenCalledTimes(1);
    change(true);
    expect(isDark()).toBe(true);
  });

  it("follows the system when the storage fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    stubScheme(true);
    applyInitialTheme();
    expect(isDark()).toBe(true);
  });

  it("stores the user's choice", () => {
    storeTheme(true);
    expect([isDark(), localStorage.getItem("theme")]).toEqual([true, "dark"]);
    storeTheme(false);
    expect([isDark(), localStorage.getItem("theme")]).toEqual([false, "light"]);
  });
});
