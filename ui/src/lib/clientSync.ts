// The usage report that the page posts to the web service while it is online.

import { ruleInfo, type RuleInfoAnswer } from "./commands";

export const APP_VERSION = __APP_VERSION__;
export const REPORT_PERIOD_MS = 300_000;

export type SyncTrigger = "startup" | "periodic" | "rules_applied";

export interface ClientSyncReport {
  device_id: string;
  app_version: string;
  platform: string;
  os_version: string;
  locale: string;
  timezone_offset: number;
  telemetry: {
    synced_at: number;
    ruleset: { hash: string; custom_count: number; latest_custom_rule_created_at: null };
    engine: { scanner_status: "idle"; queue_depth: 0; avg_latency_ms: 0 };
    stats: { detections_total: 0; detections_by_tag: Record<string, never> };
    perf: { cpu_pct_p95: 0; throughput_fpm: 0 };
    health: { last_error_code: null };
    meta: { trigger: SyncTrigger };
  };
}

/** The values of the render that hands out the report function. */
export interface ClientSyncContext {
  offline: boolean;
  deviceId: string;
  syncUrl: string;
  rulesetVersion: string | null;
}

/** The page holds no bearer access token of its own. */
export function accessToken(): string | null {
  return null;
}

function orFallback(text: string | undefined | null, fallback: string): string {
  return text ? text : fallback;
}

async function freshRuleInfo(): Promise<RuleInfoAnswer | null> {
  try {
    const answer = await ruleInfo();
    return answer !== null && typeof answer === "object" ? answer : null;
  } catch {
    return null;
  }
}

export function buildClientSyncReport(
  trigger: SyncTrigger,
  ctx: ClientSyncContext,
  env: { platform: string; userAgent: string; language: string; timezoneOffset: number },
  info: RuleInfoAnswer | null,
  now: number,
): ClientSyncReport {
  const total = typeof info?.total === "number" ? info.total : 0;
  const custom = typeof info?.custom === "number" ? info.custom : 0;
  // Keys are written in the order the service expects.
  return {
    device_id: ctx.deviceId,
    app_version: APP_VERSION,
    platform: orFallback(env.platform, "unknown"),
    os_version: orFallback(env.userAgent, "unknown"),
    locale: orFallback(env.language, "en-US"),
    timezone_offset: env.timezoneOffset,
    telemetry: {
      synced_at: now,
      ruleset: {
        hash: ctx.rulesetVersion ? ctx.rulesetVersion : `builtins-${total}`,
        custom_count: custom,
        latest_custom_rule_created_at: null,
      },
      engine: { scanner_status: "idle", queue_depth: 0, avg_latency_ms: 0 },
      stats: { detections_total: 0, detections_by_tag: {} },
      perf: { cpu_pct_p95: 0, throughput_fpm: 0 },
      health: { last_error_code: null },
      meta: { trigger },
    },
  };
}

/** Sends one report; every failure is swallowed. */
export async function sendClientSync(trigger: SyncTrigger, ctx: ClientSyncContext): Promise<void> {
  if (ctx.offline) return;
  try {
    const token = accessToken();
    const env = {
      platform: navigator.platform,
      userAgent: navigator.userAgent,
      language: navigator.language,
      timezoneOffset: new Date().getTimezoneOffset(),
    };
    const info = await freshRuleInfo();
    const report = buildClientSyncReport(trigger, ctx, env, info, Date.now());
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await fetch(ctx.syncUrl, {
      method: "POST",
      headers,
      body: JSON.stringify(report),
    });
    if (!response.ok) throw new Error(`Sync failed: ${response.status}`);
    await response.json();
  } catch {
    // The report is best effort: no retry, no message.
  }
}
