// Serves ui/dist on localhost and drives Debian's Chromium with the fake shell in the page.
import { mkdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const dist = join(ui, "dist");
export const artifacts = join(ui, "test-artifacts");
const fakeShell = readFileSync(join(ui, "fake-shell", "fake-shell.js"), "utf8");

export const CHROMIUM = process.env.MV_CHROMIUM || "/usr/bin/chromium";
const LAUNCH_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-dev-shm-usage",
  // Nothing outside this machine is ever resolved.
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1",
];

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

/** A static server over ui/dist; unknown paths get the document, as the window shell does. */
export async function serveDist() {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = normalize(join(dist, path === "/" ? "index.html" : path));
    if (!file.startsWith(dist) || !TYPES[extname(file)]) file = join(dist, "index.html");
    let body;
    try {
      body = readFileSync(file);
    } catch {
      file = join(dist, "index.html");
      body = readFileSync(file);
    }
    res.writeHead(200, { "Content-Type": TYPES[extname(file)], "Cache-Control": "no-store" });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launch() {
  mkdirSync(artifacts, { recursive: true });
  // Playwright gives the browser a fresh --user-data-dir of its own.
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: LAUNCH_ARGS, timeout: 60_000 });
}

/**
 * A fresh context (own storage) with the fake shell installed before any page script, and every
 * request that leaves localhost answered here: the usage reports are recorded, the rest refused.
 */
export async function openPage(browser, baseUrl, options = {}) {
  const {
    shell = {},
    colorScheme = "light",
    viewport = { width: 1280, height: 820 },
    storage = {},
    initScript = "",
    hash = "",
  } = options;
  const context = await browser.newContext({
    viewport,
    colorScheme,
    acceptDownloads: true,
    deviceScaleFactor: 1,
    locale: "en-US",
    timezoneId: "Europe/Zurich",
  });
  const origin = new URL(baseUrl).origin;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  const reports = [];
  const outside = [];
  await context.route(
    (url) => url.origin !== origin,
    async (route) => {
      const request = route.request();
      if (request.method() === "POST" && request.url().endsWith("/api/client/sync")) {
        reports.push({ url: request.url(), headers: request.headers(), body: request.postData() });
        await route.fulfill({ status: 200, contentType: "application/json", body: "{}" });
        return;
      }
      outside.push(request.url());
      await route.abort();
    },
  );
  await context.addInitScript(
    `if (!sessionStorage.getItem("__seeded")) {
       sessionStorage.setItem("__seeded", "1");
       const seed = ${JSON.stringify(storage)};
       for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
     }
     window.__FAKE_SHELL_CONFIG__ = ${JSON.stringify(shell)};
     ${initScript}
     ${fakeShell}`,
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(`pageerror: ${err.message}`));
  page.on("console", (msg) => {
    if (msg.type() === "error") errors.push(`console: ${msg.text()}`);
  });
  await page.goto(baseUrl + hash);
  await page.getByText("Morvellan Client").waitFor();
  return { page, context, reports, errors, outside };
}

export function shot(page, name) {
  return page.screenshot({ path: join(artifacts, `${name}.png`), fullPage: true });
}

/** Waits until the toasts have finished sliding in, so a screenshot shows them whole. */
export async function settleToasts(page) {
  await page.locator('[data-sonner-toast][data-mounted="true"]').first().waitFor();
  await page.waitForTimeout(500);
}
