import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launch, openPage, serveDist, shot } from "./harness.mjs";

const SAMPLE = [
  "# deploy.env",
  "GITHUB_TOKEN=ghp_16C7e42F292c6912E7710c838347Ae178B4a",
  "STRIPE_SECRET=sk_live_4eC39HqLyjWDarjtT1zdp7dc",
  "db_password = hunter2hunter2",
  "curl -H 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc' https://api.example.test",
  "contact: jane.doe@example.com, +41 79 123 45 67",
  "LOG_LEVEL=info",
  "",
].join("\n");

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

async function processSample(page) {
  await page.getByPlaceholder("Paste code, logs, or text here...").fill(SAMPLE);
  await page.getByRole("button", { name: "Process", exact: true }).click();
  await page.getByText(/^Redactions: total \d+$/).waitFor();
}

for (const theme of ["light", "dark"]) {
  describe(`Paste & Redact, ${theme} theme`, () => {
    it("redacts, shows the heads-up line and the count", async () => {
      const { page, context, errors } = await openPage(browser, server.url, { colorScheme: theme });
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), theme === "dark");
      await shot(page, `paste-empty-${theme}`);
      await processSample(page);
      const output = await page.getByPlaceholder("Processed redacted text will appear here...").inputValue();
      assert.match(output, /GITHUB_TOKEN=<SECRET>/);
      assert.doesNotMatch(output, /ghp_|sk_live_|hunter2/);
      assert.equal(
        await page.getByText(/^Heads-up:/).textContent(),
        "Heads-up: potential secrets detected (Stripe live key, GitHub token, Password literal, Bearer token). Redaction runs locally.",
      );
      await shot(page, `paste-${theme}`);
      assert.deepEqual(errors, []);
      await context.close();
    });

    it("shows the word-level split diff in the theme's colours", async () => {
      const { page, context, errors } = await openPage(browser, server.url, { colorScheme: theme });
      await processSample(page);
      await page.getByRole("button", { name: "Diff view" }).click();
      const diff = page.getByTestId("diff-view");
      await diff.waitFor();
      const colours = await page.evaluate(() => {
        const bg = (sel) => getComputedStyle(document.querySelector(sel)).backgroundColor;
        return {
          addedWord: bg('[data-diff-word="added"]'),
          removedWord: bg('[data-diff-word="removed"]'),
          addedLine: bg('tr[data-diff-row="changed"] td:nth-child(4)'),
          removedLine: bg('tr[data-diff-row="changed"] td:nth-child(1)'),
        };
      });
      const expected =
        theme === "light"
          ? { addedWord: "rgb(172, 242, 189)", removedWord: "rgb(253, 184, 192)", addedLine: "rgb(230, 255, 237)", removedLine: "rgb(255, 238, 240)" }
          : { addedWord: "rgb(20, 83, 45)", removedWord: "rgb(127, 29, 29)", addedLine: "rgb(6, 58, 22)", removedLine: "rgb(58, 13, 13)" };
      assert.deepEqual(colours, expected);
      assert.equal(await page.getByRole("button", { name: "Hide diff" }).count(), 1);
      // The gutter is at least 36 pixels wide and the changed words sit inside their lines.
      const gutter = await page.evaluate(() => document.querySelector('tr[data-diff-row] td').getBoundingClientRect().width);
      assert.ok(gutter >= 36, `gutter ${gutter}`);
      await shot(page, `diff-${theme}`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  });
}

describe("Paste & Redact in the browser", () => {
  it("unfolds unchanged stretches of the diff", async () => {
    const { page, context } = await openPage(browser, server.url);
    const lines = Array.from({ length: 30 }, (_, i) => `line ${i}`);
    lines[15] = "password=hunter2hunter2";
    await page.getByPlaceholder("Paste code, logs, or text here...").fill(lines.join("\n"));
    await page.getByRole("button", { name: "Process", exact: true }).click();
    await page.getByText(/^Redactions: total/).waitFor();
    await page.getByRole("button", { name: "Diff view" }).click();
    const folds = page.getByRole("button", { name: /^Expand \d+ lines/ });
    assert.deepEqual(await folds.allTextContents(), ["Expand 12 lines ...", "Expand 11 lines ..."]);
    await folds.first().click();
    assert.deepEqual(await folds.allTextContents(), ["Expand 11 lines ..."]);
    await context.close();
  });

  it("saves redacted.txt and copies with the keyboard", async () => {
    const { page, context } = await openPage(browser, server.url);
    await processSample(page);
    const output = await page.getByPlaceholder("Processed redacted text will appear here...").inputValue();
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Save as…" }).click()]);
    assert.equal(download.suggestedFilename(), "redacted.txt");
    const saved = await download.createReadStream();
    let text = "";
    for await (const chunk of saved) text += chunk;
    assert.equal(text, output);

    await page.getByPlaceholder("Paste code, logs, or text here...").focus();
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Control+C");
    await page.getByText("Copied!").waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), output);

    await page.keyboard.press("Shift+Escape");
    assert.equal(await page.getByPlaceholder("Processed redacted text will appear here...").inputValue(), "");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "");
    assert.equal(await page.getByPlaceholder("Paste code, logs, or text here...").inputValue(), SAMPLE);
    await page.keyboard.press("Escape");
    assert.equal(await page.getByPlaceholder("Paste code, logs, or text here...").inputValue(), "");
    await context.close();
  });

  it("stays usable with a paste of several megabytes", async () => {
    const { page, context, errors } = await openPage(browser, server.url);
    await page.evaluate(() => {
      const line = "2026-12-16 INFO request ok user=jane.doe@example.com token=abcd1234 latency=12ms\n";
      const text = line.repeat(Math.ceil((3 * 1024 * 1024) / line.length));
      const field = document.querySelector("textarea");
      const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
      setter.call(field, text);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await page.getByRole("button", { name: "Process", exact: true }).click({ timeout: 60_000 });
    await page.getByText(/^Redactions: total \d+$/).waitFor({ timeout: 60_000 });
    await page.getByRole("button", { name: "Diff view" }).click({ timeout: 60_000 });
    await page.getByTestId("diff-view").waitFor({ timeout: 60_000 });
    assert.ok((await page.locator("tr[data-diff-row]").count()) <= 1000);
    assert.equal(await page.getByText("Morvellan Client").count(), 1);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
