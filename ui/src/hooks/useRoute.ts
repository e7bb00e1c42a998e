// The route in the location hash, followed on every change.

import { useCallback, useEffect, useState } from "react";
import { pathOfTab, routeFromHash } from "../routes";

/** The current route's path, and the setter that moves to a tab's route. */
export function useRoute(): [string, (tab: string) => void] {
  const [route, setRoute] = useState(() => routeFromHash(window.location.hash));

  const setTab = useCallback((tab: string) => {
    const path = pathOfTab(tab);
    if (window.location.hash !== `#${path}`) window.location.hash = path;
    setRoute(path);
  }, []);

  useEffect(() => {
    const onHashChange = () => setRoute(routeFromHash(window.location.hash));
    window.addEventListener("hashchange", onHashChange);
    return () => window.removeEventListener("hashchange", onHashChange);
  }, []);

  return [route, setTab];
}
