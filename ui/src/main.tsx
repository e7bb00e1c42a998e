import { createRoot } from "react-dom/client";
import { App } from "./App";
import "./index.css";
import { applyInitialTheme } from "./lib/theme";

async function start(): Promise<void> {
  // The Vite dev server runs in a plain browser: give it the fake shell.
  if (import.meta.env.DEV && !window.webkit?.messageHandlers?.ipc) {
    await import("../fake-shell/fake-shell.js");
  }
  applyInitialTheme();
  const root = document.getElementById("root");
  if (root) createRoot(root).render(<App />);
}

void start();
