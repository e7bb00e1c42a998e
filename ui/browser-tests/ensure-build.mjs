// Builds the page when ui/dist is missing or older than its sources, so the browser tests always
// run against the current build.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const built = join(ui, "dist", "index.html");

function newest(path) {
  const info = statSync(path);
  if (!info.isDirectory()) return info.mtimeMs;
  return readdirSync(path).reduce((max, name) => Math.max(max, newest(join(path, name))), 0);
}

// The top-level CMakeLists.txt gives the page its version.
const sources = [
  "src",
  "public",
  "index.html",
  "vite.config.ts",
  "projectVersion.ts",
  "package-lock.json",
  "../CMakeLists.txt",
].map((p) => join(ui, p));
const stale = !existsSync(built) || sources.some((p) => existsSync(p) && newest(p) > statSync(built).mtimeMs);
if (stale) {
  console.log("building the page for the browser tests");
  execFileSync("npm", ["run", "build"], { cwd: ui, stdio: ["ignore", "inherit", "inherit"] });
}
