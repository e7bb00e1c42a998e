import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { installFakeBridge, type FakeBridge } from "./test/fakeBridge";

let reports: { trigger: string; hash: string; device: string }[];
let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  reports = [];
  fetchMock = vi.fn(async (_url: string, init: RequestInit) => {
    const body = JSON.parse(String(init.body));
    reports.push({ trigger: body.telemetry.meta.trigger, hash: body.telemetry.ruleset.hash, device: body.device_id });
    return new Response("{}", { status: 200 });
  });
  vi.stubGlobal("fetch", fetchMock);
  setWidth(1024);
});

function setWidth(width: number) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true, writable: true });
}

function backEnd(): FakeBridge {
  return installFakeBridge()
    .on("rule_info", { total: 31, custom: 0 })
    .on("sync_rules", { applied: false, notModified: true })
    .on("list_rules", { rules: [] });
}

const footer = () => screen.getByRole("contentinfo");
const selectedTab = () => screen.getByRole("tab", { selected: true });

describe("routes", () => {
  it.each([
    ["", "Input (paste, or drop a file)", "Paste & Redact"],
    ["#/", "Input (paste, or drop a file)", "Paste & Redact"],
    ["#/files", "Input (paste, or drop a file)", "Paste & Redact"],
    ["#/streams", "Notes", "Streams"],
    ["#/rules", "Rules (view only)", "Rules"],
  ])("hash %j shows %j with the %j tab", async (hash, marker, tab) => {
    backEnd();
    window.location.hash = hash;
    render(<App />);
    expect(screen.getByText(marker)).toBeInTheDocument();
    expect(selectedTab()).toHaveTextContent(tab);
    await waitFor(() => expect(footer()).toHaveTextContent("Rules loaded: 31 (custom: 0)"));
  });

  it.each([["#/streams/"], ["#streams"], ["#/Rules"], ["#/rules?x"], ["#constructor"], ["#__proto__"]])(
    "an unrecognised hash %j leaves the main area empty",
    (hash) => {
      backEnd();
      window.location.hash = hash;
      render(<App />);
      expect(screen.getByRole("main").firstElementChild).toBeEmptyDOMElement();
      expect(selectedTab()).toHaveTextContent("Paste & Redact");
    },
  );

  it("follows hash changes and tab clicks", async () => {
    backEnd();
    render(<App />);
    await userEvent.click(screen.getByRole("tab", { name: "Rules" }));
    expect(window.location.hash).toBe("#/rules");
    expect(await screen.findByText("Rules (view only)")).toBeInTheDocument();

    act(() => {
      window.location.hash = "#/streams";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(screen.getByText("Notes")).toBeInTheDocument();
    expect(selectedTab()).toHaveTextContent("Streams");
  });

  it("moves between tabs with the arrow keys", async () => {
    backEnd();
    render(<App />);
    const user = userEvent.setup();
    await user.click(screen.getByRole("tab", { name: "Paste & Redact" }));
    await user.keyboard("{ArrowRight}");
    expect(selectedTab()).toHaveTextContent("Streams");
    expect(window.location.hash).toBe("#/streams");
  });
});

describe("compact navigation", () => {
  it.each([
    [560, false],
    [559, true],
  ])("at %i CSS pixels shows the select: %s", (width, compact) => {
    backEnd();
    setWidth(width);
    render(<App />);
    expect(!!document.getElementById("navSelect")).toBe(compact);
    expect(!!screen.queryByRole("tablist")).toBe(!compact);
    if (compact) expect(screen.getByLabelText("Go to")).toHaveValue("paste");
  });

  it("switches at once on resize and navigates with the select", async () => {
    backEnd();
    render(<App />);
    act(() => {
      setWidth(400);
      window.dispatchEvent(new Event("resize"));
    });
    const select = screen.getByLabelText("Go to");
    expect(within(select).getAllByRole("option").map((o) => [o.textContent, (o as HTMLOptionElement).value])).toEqual([
      ["Paste", "paste"],
      ["Streams", "streams"],
      ["Rules", "rules"],
    ]);
    await userEvent.selectOptions(select, "rules");
    expect(window.location.hash).toBe("#/rules");
    expect(screen.getByText("Rules (view only)")).toBeInTheDocument();
    act(() => {
      setWidth(800);
      window.dispatchEvent(new Event("resize"));
    });
    expect(screen.getByRole("tablist")).toBeInTheDocument();
  });
});

describe("rule sync and usage report", () => {
  it("starts with rule_info, sync_rules and the startup report in that order", async () => {
    const bridge = backEnd();
    render(<App />);
    expect(bridge.commands().slice(0, 3)).toEqual(["rule_info", "sync_rules", "rule_info"]);
    expect(bridge.callsOf("sync_rules")[0].args).toEqual({
      rulesUrl: "https://api.morvellan.app/api/v1/rules",
      jwksUrl: "https://api.morvellan.app/.well-known/jwks.json",
      etag: null,
    });
    await waitFor(() => expect(reports).toHaveLength(1));
    expect(reports[0]).toMatchObject({ trigger: "startup", hash: "builtins-31" });
    expect(fetchMock.mock.calls[0][0]).toBe("https://api.morvellan.app/api/client/sync");
    // A pack that did not change refreshes the counts all the same and stores nothing.
    await waitFor(() => expect(bridge.callsOf("rule_info")).toHaveLength(3));
    expect(localStorage.getItem("rulesEtag")).toBeNull();
  });

  it("sends the stored ETag, and null for an empty one", async () => {
    localStorage.setItem("rulesEtag", '"e0"');
    let bridge = backEnd();
    const { unmount } = render(<App />);
    expect(bridge.callsOf("sync_rules")[0].args.etag).toBe('"e0"');
    unmount();
    localStorage.setItem("rulesEtag", "");
    bridge = backEnd();
    render(<App />);
    expect(bridge.callsOf("sync_rules")[0].args.etag).toBeNull();
  });

  it("stores the ETag of an applied pack and reports startup, rules_applied, then startup with the version", async () => {
    const bridge = backEnd();
    const sync = bridge.defer("sync_rules");
    render(<App />);
    await waitFor(() => expect(reports).toHaveLength(1));
    bridge.on("rule_info", { total: 34, custom: 3 });
    sync[0].resolve({ applied: true, etag: '"e1"', version: "2026.12.16-1" });
    await waitFor(() => expect(reports).toHaveLength(3));
    expect(reports.map((r) => [r.trigger, r.hash])).toEqual([
      ["startup", "builtins-31"],
      ["rules_applied", "builtins-34"],
      ["startup", "2026.12.16-1"],
    ]);
    expect(localStorage.getItem("rulesEtag")).toBe('"e1"');
    await waitFor(() => expect(footer()).toHaveTextContent("Rules loaded: 34 (custom: 3)"));
  });

  it("keeps the older ETag when an applied pack has none", async () => {
    localStorage.setItem("rulesEtag", '"old"');
    const bridge = backEnd().on("sync_rules", { applied: true, version: "" });
    render(<App />);
    await waitFor(() => expect(reports.map((r) => r.trigger)).toContain("rules_applied"));
    expect(localStorage.getItem("rulesEtag")).toBe('"old"');
    // An empty version is no version: the reports keep naming the built-in set.
    expect(reports.every((r) => r.hash === "builtins-31")).toBe(true);
    expect(bridge.callsOf("sync_rules")).toHaveLength(1);
  });

  it("warns once on a failed sync and tries again only on the next return online", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const bridge = backEnd().reject("sync_rules", "rules fetch failed: 500");
    render(<App />);
    await waitFor(() => expect(warn).toHaveBeenCalledWith("Rule sync failed; using built-in rules", "rules fetch failed: 500"));
    expect(bridge.callsOf("sync_rules")).toHaveLength(1);
    expect(localStorage.getItem("rulesEtag")).toBeNull();

    const toggle = screen.getByTitle("Hard offline mode: block all network calls");
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    expect(bridge.callsOf("sync_rules")).toHaveLength(3);
  });

  it("does nothing on the network when it starts offline, and syncs on the return online", async () => {
    localStorage.setItem("offline", "1");
    const bridge = backEnd();
    render(<App />);
    const toggle = screen.getByTitle("Hard offline mode: block all network calls");
    expect(toggle).toHaveTextContent("✈︎ Offline");
    expect(footer()).toHaveTextContent("• Offline mode");
    await waitFor(() => expect(footer()).toHaveTextContent("Rules loaded: 31 (custom: 0)"));
    expect(bridge.callsOf("sync_rules")).toHaveLength(0);
    expect(fetchMock).not.toHaveBeenCalled();

    await userEvent.click(toggle);
    expect(toggle).toHaveTextContent("✈︎ Online");
    expect(localStorage.getItem("offline")).toBe("0");
    expect(footer()).toHaveTextContent("• Online");
    expect(bridge.callsOf("sync_rules")).toHaveLength(1);
    await waitFor(() => expect(reports.map((r) => r.trigger)).toEqual(["startup"]));

    await userEvent.click(toggle);
    expect(localStorage.getItem("offline")).toBe("1");
  });

  it("sends periodic reports every 300 seconds while online and stops when offline", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    backEnd();
    render(<App />);
    await waitFor(() => expect(reports).toHaveLength(1));
    await act(async () => {
      vi.advanceTimersByTime(299_999);
    });
    expect(reports).toHaveLength(1);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    await waitFor(() => expect(reports.map((r) => r.trigger)).toEqual(["startup", "periodic"]));

    fireEvent.click(screen.getByTitle("Hard offline mode: block all network calls"));
    await act(async () => {
      vi.advanceTimersByTime(900_000);
    });
    expect(reports).toHaveLength(2);
  });

  it("sends a new startup report on each return online", async () => {
    backEnd();
    render(<App />);
    const toggle = screen.getByTitle("Hard offline mode: block all network calls");
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    await waitFor(() => expect(reports.map((r) => r.trigger)).toEqual(["startup", "startup", "startup"]));
  });

  it("keeps fetching… while rule_info fails", async () => {
    const bridge = backEnd().reject("rule_info", "rules meta lock");
    render(<App />);
    await waitFor(() => expect(bridge.callsOf("rule_info").length).toBeGreaterThanOrEqual(3));
    expect(footer()).toHaveTextContent("Rules loaded: fetching… • Online");
    expect(footer()).toHaveTextContent("0.1.0");
  });

  it("ignores an answer whose total is not a number, and takes a missing custom as 0", async () => {
    const bridge = backEnd().on("rule_info", { total: "31" });
    const { unmount } = render(<App />);
    await waitFor(() => expect(bridge.callsOf("rule_info").length).toBeGreaterThanOrEqual(3));
    expect(footer()).toHaveTextContent("fetching…");
    unmount();
    backEnd().on("rule_info", { total: 12 });
    render(<App />);
    await waitFor(() => expect(footer()).toHaveTextContent("Rules loaded: 12 (custom: 0)"));
  });
});

describe("settings", () => {
  it("runs on a storage that fails every read and write", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    backEnd().on("sync_rules", { applied: true, etag: '"e1"', version: "v1" });
    render(<App />);
    await waitFor(() => expect(reports.length).toBeGreaterThanOrEqual(1));
    expect(reports[0].device).toBe("unknown-device");
    await userEvent.click(screen.getByTitle("Hard offline mode: block all network calls"));
    await userEvent.click(screen.getByRole("switch"));
    expect(document.documentElement).toHaveClass("dark");
  });

  it("keeps the device id for the next mount", async () => {
    backEnd();
    const { unmount } = render(<App />);
    await waitFor(() => expect(reports).toHaveLength(1));
    unmount();
    backEnd();
    render(<App />);
    await waitFor(() => expect(reports).toHaveLength(2));
    expect(reports[1].device).toBe(reports[0].device);
    expect(localStorage.getItem("deviceId")).toBe(reports[0].device);
  });

  it("takes the theme switch from the root element and stores each change", async () => {
    document.documentElement.classList.add("dark");
    backEnd();
    render(<App />);
    const themeSwitch = screen.getByRole("switch");
    expect(themeSwitch).toBeChecked();
    await userEvent.click(themeSwitch);
    expect(document.documentElement).not.toHaveClass("dark");
    expect(localStorage.getItem("theme")).toBe("light");
    await userEvent.click(themeSwitch);
    expect(document.documentElement).toHaveClass("dark");
    expect(localStorage.getItem("theme")).toBe("dark");
  });
});
