import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launch, openPage, serveDist, shot } from "./harness.mjs";

let server;
let browser;
before(async () => {
  server = await serveDist();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const isDark = (page) => page.evaluate(() => document.documentElement.classList.contains("dark"));

describe("page shell", () => {
  it("loads one script and one style sheet from the page itself", async () => {
    const { page, context, errors, outside } = await openPage(browser, server.url);
    const assets = await page.evaluate(() => ({
      scripts: [...document.scripts].map((s) => [s.type, s.hasAttribute("crossorigin"), new URL(s.src).pathname]),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => [l.hasAttribute("crossorigin"), new URL(l.href).pathname]),
      fonts: [...document.fonts].length,
    }));
    assert.equal(assets.scripts.length, 1);
    assert.match(assets.scripts[0][2], /^\/assets\/index-[\w-]{8}\.js$/);
    assert.deepEqual(assets.scripts[0].slice(0, 2), ["module", true]);
    assert.equal(assets.sheets[0][0], true);
    assert.equal(assets.sheets.length, 1);
    assert.match(assets.sheets[0][1], /^\/assets\/index-[\w-]{8}\.css$/);
    assert.equal(assets.fonts, 0);
    assert.deepEqual(outside, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("follows the system scheme until the switch stores a choice", async () => {
    const { page, context } = await openPage(browser, server.url, { colorScheme: "light" });
    assert.equal(await isDark(page), false);
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
    // The switch keeps its own position when the system changes the theme.
    assert.equal(await page.getByRole("switch").getAttribute("aria-checked"), "false");
    await page.getByRole("switch").click();
    assert.equal(await page.evaluate(() => localStorage.getItem("theme")), "dark");
    await page.reload();
    await page.getByText("Morvellan Client").waitFor();
    await page.emulateMedia({ colorScheme: "light" });
    assert.equal(await isDark(page), true);
    assert.equal(await page.getByRole("switch").getAttribute("aria-checked"), "true");
    await page.getByRole("switch").click();
    assert.equal(await isDark(page), false);
    assert.equal(await page.evaluate(() => localStorage.getItem("theme")), "light");
    await context.close();
  });

  it("applies a stored theme before the first render", async () => {
    const { page, context } = await openPage(browser, server.url, {
      colorScheme: "light",
      storage: { theme: "dark" },
      initScript: `new MutationObserver(() => {
        const root = document.getElementById("root");
        if (root && root.childElementCount && window.__darkAtFirstRender === undefined)
          window.__darkAtFirstRender = document.documentElement.classList.contains("dark");
      }).observe(document, { childList: true, subtree: true });`,
    });
    assert.equal(await page.evaluate(() => window.__darkAtFirstRender), true);
    await context.close();
  });

  for (const theme of ["light", "dark"]) {
    it(`switches to the compact select below 560 CSS pixels (${theme})`, async () => {
      const { page, context } = await openPage(browser, server.url, {
        colorScheme: theme,
        viewport: { width: 559, height: 760 },
      });
      await page.getByLabel("Go to").waitFor();
      assert.equal(await page.getByRole("tablist").count(), 0);
      await shot(page, `compact-paste-${theme}`);
      await page.getByLabel("Go to").selectOption("rules");
      await page.getByText("Rules (view only)").waitFor();
      assert.equal(new URL(page.url()).hash, "#/rules");
      await shot(page, `compact-rules-${theme}`);
      await page.setViewportSize({ width: 560, height: 760 });
      await page.getByRole("tablist").waitFor();
      assert.equal(await page.getByLabel("Go to").count(), 0);
      await context.close();
    });
  }

  it("reports at start-up, then after an applied pack, and not while offline", async () => {
    const { page, context, reports } = await openPage(browser, server.url, { shell: { sync: "applied" } });
    await page.getByText("Rules loaded: 34 (custom: 3)").waitFor();
    const until = Date.now() + 10_000;
    while (reports.length < 3 && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
    const bodies = reports.map((r) => JSON.parse(r.body));
    assert.deepEqual(
      bodies.map((b) => [b.telemetry.meta.trigger, b.telemetry.ruleset.hash]),
      [
        ["startup", "builtins-31"],
        ["rules_applied", "builtins-34"],
        ["startup", "2026.12.16-1"],
      ],
    );
    assert.deepEqual(Object.keys(bodies[0]), ["device_id", "app_version", "platform", "os_version", "locale", "timezone_offset", "telemetry"]);
    assert.deepEqual(Object.keys(bodies[0].telemetry), ["synced_at", "ruleset", "engine", "stats", "perf", "health", "meta"]);
    assert.equal(reports[0].url, "https://api.morvellan.app/api/client/sync");
    assert.equal(reports[0].headers["content-type"], "application/json");
    assert.equal(reports[0].headers.authorization, undefined);
    assert.equal(bodies[0].locale, "en-US");
    assert.equal(await page.evaluate(() => localStorage.getItem("rulesEtag")), '"pack-2026-12-16"');
    const calls = await page.evaluate(() => window.__FAKE_SHELL__.calls.filter((c) => c.cmd === "sync_rules").map((c) => c.args));
    assert.deepEqual(calls, [
      { rulesUrl: "https://api.morvellan.app/api/v1/rules", jwksUrl: "https://api.morvellan.app/.well-known/jwks.json", etag: null },
    ]);

    const toggle = page.getByTitle("Hard offline mode: block all network calls");
    await toggle.click();
    await page.getByText("• Offline mode").waitFor();
    await shot(page, "offline-light");
    await toggle.click();
    await page.getByText("• Online").waitFor();
    await page.waitForFunction(() => window.__FAKE_SHELL__.calls.filter((c) => c.cmd === "sync_rules").length === 2);
    const second = await page.evaluate(() => window.__FAKE_SHELL__.calls.filter((c) => c.cmd === "sync_rules")[1].args.etag);
    assert.equal(second, '"pack-2026-12-16"');
    await context.close();
  });

  it("starts offline without a sync or a report", async () => {
    const { page, context, reports } = await openPage(browser, server.url, { storage: { offline: "1" } });
    await page.getByText("Rules loaded: 31 (custom: 0)").waitFor();
    assert.equal(await page.getByTitle("Hard offline mode: block all network calls").textContent(), "✈︎ Offline");
    const cmds = await page.evaluate(() => window.__FAKE_SHELL__.calls.map((c) => c.cmd));
    assert.equal(cmds.includes("sync_rules"), false);
    assert.deepEqual(reports, []);
    await context.close();
  });

  it("keeps the page up when the back end and the service fail", async () => {
    const { page, context, errors } = await openPage(browser, server.url, {
      shell: { ruleInfo: "reject:rules meta lock", sync: "reject:rules fetch failed: 500", listRules: "reject:rules lock" },
      hash: "#/rules",
    });
    await page.getByText("rules lock", { exact: true }).waitFor();
    assert.equal(await page.getByText("Rules loaded: fetching…").count(), 1);
    await shot(page, "rules-error-light");
    assert.deepEqual(errors, []);
    await page.goto(server.url + "#/nowhere");
    await page.getByText("Morvellan Client").waitFor();
    assert.equal(await page.getByRole("main").textContent(), "");
    await context.close();
  });
});
