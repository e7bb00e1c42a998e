import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../test/fakeBridge";
import { sendClientSync, type ClientSyncContext } from "./clientSync";

const CTX: ClientSyncContext = {
  offline: false,
  deviceId: "dev-1",
  syncUrl: "https://svc.test/api/client/sync",
  rulesetVersion: null,
};

function stubFetch(status = 200, body = "{}") {
  const fetch = vi.fn(async (_url: string, _init?: RequestInit) => new Response(body, { status }));
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

function sentReport(fetch: ReturnType<typeof stubFetch>) {
  const [url, init] = fetch.mock.calls[0];
  return { url, init: init!, body: String(init!.body) };
}

describe("sendClientSync", () => {
  it("posts the report with its keys in order", async () => {
    installFakeBridge().on("rule_info", { total: 31, custom: 0 });
    const fetch = stubFetch();
    vi.spyOn(Date, "now").mockReturnValue(1765876442000);
    vi.spyOn(Date.prototype, "getTimezoneOffset").mockReturnValue(-60);
    vi.spyOn(navigator, "platform", "get").mockReturnValue("Linux x86_64");
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 Test");
    vi.spyOn(navigator, "language", "get").mockReturnValue("de-CH");

    await sendClientSync("startup", CTX);

    const { url, init, body } = sentReport(fetch);
    expect(url).toBe(CTX.syncUrl);
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "Content-Type": "application/json" });
    expect(body).toBe(
      '{"device_id":"dev-1","app_version":"0.1.0","platform":"Linux x86_64","os_version":"Mozilla/5.0 Test",' +
        '"locale":"de-CH","timezone_offset":-60,"telemetry":{"synced_at":1765876442000,' +
        '"ruleset":{"hash":"builtins-31","custom_count":0,"latest_custom_rule_created_at":null},' +
        '"engine":{"scanner_status":"idle","queue_depth":0,"avg_latency_ms":0},' +
        '"stats":{"detections_total":0,"detections_by_tag":{}},"perf":{"cpu_pct_p95":0,"throughput_fpm":0},' +
        '"health":{"last_error_code":null},"meta":{"trigger":"startup"}}}',
    );
  });

  it("names the remembered pack version and the custom count", async () => {
    installFakeBridge().on("rule_info", { total: 34, custom: 3 });
    const fetch = stubFetch();
    await sendClientSync("periodic", { ...CTX, rulesetVersion: "2026.12.16-1" });
    const report = JSON.parse(sentReport(fetch).body);
    expect(report.telemetry.ruleset).toEqual({ hash: "2026.12.16-1", custom_count: 3, latest_custom_rule_created_at: null });
    expect(report.telemetry.meta.trigger).toBe("periodic");
  });

  it("falls back to builtins-0 and custom 0 when rule_info fails", async () => {
    installFakeBridge().reject("rule_info", "rules lock");
    const fetch = stubFetch();
    await sendClientSync("rules_applied", CTX);
    expect(JSON.parse(sentReport(fetch).body).telemetry.ruleset).toMatchObject({ hash: "builtins-0", custom_count: 0 });
  });

  it("uses the fallback texts when the web view gives empty ones", async () => {
    installFakeBridge().on("rule_info", { total: 31 });
    const fetch = stubFetch();
    vi.spyOn(navigator, "platform", "get").mockReturnValue("");
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("");
    vi.spyOn(navigator, "language", "get").mockReturnValue("");
    await sendClientSync("startup", CTX);
    const report = JSON.parse(sentReport(fetch).body);
    expect([report.platform, report.os_version, report.locale]).toEqual(["unknown", "unknown", "en-US"]);
    expect(report.telemetry.ruleset.custom_count).toBe(0);
  });

  it("sends nothing while offline", async () => {
    const bridge = installFakeBridge().on("rule_info", { total: 31, custom: 0 });
    const fetch = stubFetch();
    await sendClientSync("startup", { ...CTX, offline: true });
    expect(fetch).not.toHaveBeenCalled();
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    ["a 500 answer", () => stubFetch(500, "oops")],
    ["an answer that is not JSON", () => stubFetch(200, "<html>")],
    ["a refused connection", () => vi.stubGlobal("fetch", vi.fn().mockRejectedValue(new TypeError("Failed to fetch")))],
  ])("swallows %s without a message", async (_name, install) => {
    installFakeBridge().on("rule_info", { total: 31, custom: 0 });
    install();
    const warn = vi.spyOn(console, "warn");
    const error = vi.spyOn(console, "error");
    await expect(sendClientSync("startup", CTX)).resolves.toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});
