import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launch, openPage, serveDist, settleToasts, shot } from "./harness.mjs";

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

const streamText = (page) => page.getByLabel("Redacted stream").inputValue();

for (const theme of ["light", "dark"]) {
  describe(`views, ${theme} theme`, () => {
    it("follows a stream, pauses, stops and copies with a toast", async () => {
      const { page, context, errors } = await openPage(browser, server.url, {
        colorScheme: theme,
        hash: "#/streams",
        shell: { tailIntervalMs: 80 },
      });
      await page.getByText("Notes", { exact: true }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Start" }).isDisabled(), true);
      await page.getByPlaceholder("Enter file path to tail (e.g., /var/log/system.log)").fill("/var/log/app.log");
      await page.getByRole("button", { name: "Start" }).click();
      await page.waitForFunction(() => /Lines: [5-9]\b|Lines: \d\d/.test(document.body.textContent));
      await page.getByRole("button", { name: "Pause" }).click();
      const pausedAt = await streamText(page);
      await page.waitForTimeout(400);
      assert.equal(await streamText(page), pausedAt);
      await page.getByRole("button", { name: "Resume" }).click();
      await page.waitForFunction((n) => document.querySelector('[aria-label="Redacted stream"]').value.length > n, pausedAt.length);
      await page.getByRole("button", { name: "Stop" }).click();
      await page.getByRole("button", { name: "Start" }).waitFor();
      const text = await streamText(page);
      assert.match(text, /^2026-12-16T09:14:02Z INFO {2}auth: login ok user=<EMAIL>/);
      assert.match(await page.getByTestId("stream-counters").textContent(), /^Lines: \d+ • Redactions: 0$/);

      await page.getByRole("button", { name: "Copy" }).click();
      const toast = page.getByText("Copied to clipboard");
      await toast.waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
      await settleToasts(page);
      await shot(page, `streams-${theme}`);

      const [download] = await Promise.all([
        page.waitForEvent("download"),
        page.getByRole("button", { name: "Export last 0.5 MB" }).click(),
      ]);
      assert.equal(download.suggestedFilename(), "stream-redacted.txt");
      assert.deepEqual(errors, []);
      await context.close();
    });

    it("says so when the copy fails", async () => {
      const { page, context } = await openPage(browser, server.url, {
        colorScheme: theme,
        hash: "#/streams",
        initScript: `Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("denied")) } });`,
      });
      await page.getByPlaceholder("Enter file path to tail (e.g., /var/log/system.log)").fill("/var/log/app.log");
      await page.getByRole("button", { name: "Start" }).click();
      await page.waitForFunction(() => document.querySelector('[aria-label="Redacted stream"]').value.length > 0);
      await page.getByRole("button", { name: "Copy" }).click();
      await page.getByText("Copy failed").waitFor();
      await settleToasts(page);
      await shot(page, `toast-error-${theme}`);
      await context.close();
    });

    it("shows a start the back end rejects", async () => {
      const { page, context } = await openPage(browser, server.url, {
        colorScheme: theme,
        hash: "#/streams",
        shell: { startTail: "reject:missing path" },
      });
      await page.getByPlaceholder("Enter file path to tail (e.g., /var/log/system.log)").fill("/var/log/app.log");
      await page.getByRole("button", { name: "Start" }).click();
      await page.waitForFunction(() => document.querySelector('[aria-label="Redacted stream"]').value !== "");
      assert.equal(await streamText(page), "Failed to start tail: missing path\n");
      assert.equal(await page.getByRole("button", { name: "Start" }).count(), 1);
      await context.close();
    });

    it("lists the rules with their badges", async () => {
      const { page, context, errors } = await openPage(browser, server.url, {
        colorScheme: theme,
        hash: "#/rules",
        shell: { sync: "applied", syncDelayMs: 0 },
      });
      await page.getByRole("table").waitFor();
      const rows = page.locator("tbody tr");
      assert.ok([31, 34].includes(await rows.count()));
      assert.deepEqual(await rows.first().locator("td").allTextContents(), ["1", "github_token", "10", "built-in"]);
      await page.getByText("Rules loaded: 34 (custom: 3)").waitFor();
      await page.getByRole("tab", { name: "Paste & Redact" }).click();
      await page.getByRole("tab", { name: "Rules" }).click();
      await page.getByRole("table").waitFor();
      assert.equal(await rows.count(), 34);
      const badge = page.locator("tbody tr").nth(31).locator("td span");
      assert.equal(await badge.textContent(), "custom");
      const colours = await badge.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).borderColor]);
      assert.ok(colours.every((c) => /oklch|rgb/.test(c)));
      await shot(page, `rules-${theme}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  });
}
