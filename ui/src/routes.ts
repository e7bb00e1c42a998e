// The page's routes: each tab with its hash path, its labels in the header and its view.

import type { JSX } from "react";
import { PasteRedactView } from "./views/PasteRedactView";
import { RulesView } from "./views/RulesView";
import { StreamsView } from "./views/StreamsView";

export type TabValue = "paste" | "streams" | "rules";

export interface Route {
  tab: TabValue;
  path: string;
  /** The tab's label, and the select's shorter one in the compact header. */
  label: string;
  short: string;
  View: () => JSX.Element;
}

export const ROUTES: readonly Route[] = [
  { tab: "paste", path: "/", label: "Paste & Redact", short: "Paste", View: PasteRedactView },
  { tab: "streams", path: "/streams", label: "Streams", short: "Streams", View: StreamsView },
  { tab: "rules", path: "/rules", label: "Rules", short: "Rules", View: RulesView },
];

const HOME = ROUTES[0];

/** The route of a location hash: "/" for nothing, "/files" read as "/". */
export function routeFromHash(hash: string): string {
  const path = hash.startsWith("#") ? hash.slice(1) : hash;
  if (path === "" || path === "/files") return "/";
  return path;
}

/** The route of a path; none for a path the page does not know. */
export function routeOfPath(path: string): Route | undefined {
  return ROUTES.find((route) => route.path === path);
}

/** The tab shown for a path: the first one for a path the page does not know. */
export function tabValueOf(path: string): TabValue {
  return (routeOfPath(path) ?? HOME).tab;
}

/** The path of a tab: the first one's for a value that names none. */
export function pathOfTab(tab: string): string {
  return (ROUTES.find((route) => route.tab === tab) ?? HOME).path;
}
