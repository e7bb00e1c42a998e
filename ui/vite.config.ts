/// <reference types="vitest/config" />
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { projectVersion } from "./projectVersion";

// The page shows and reports the version of the whole application, written once in CMake.
const CMAKE_LISTS = fileURLToPath(new URL("../CMakeLists.txt", import.meta.url));
const APP_VERSION = projectVersion(readFileSync(CMAKE_LISTS, "utf8"));

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: { __APP_VERSION__: JSON.stringify(APP_VERSION) },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // One script and one style sheet: nothing is split out or inlined as data.
    assetsInlineLimit: 0,
    modulePreload: false,
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "*.test.ts"],
    restoreMocks: true,
  },
});
