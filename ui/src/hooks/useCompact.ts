// Whether the window is narrow enough for the compact header, followed on every resize.

import { useEffect, useState } from "react";

export const COMPACT_BELOW_PX = 560;

function isCompact(): boolean {
  return window.innerWidth < COMPACT_BELOW_PX;
}

export function useCompact(): boolean {
  const [compact, setCompact] = useState(isCompact);

  useEffect(() => {
    const onResize = () => setCompact(isCompact());
    window.addEventListener("resize", onResize);
    setCompact(isCompact());
    return () => window.removeEventListener("resize", onResize);
  }, []);

  return compact;
}
