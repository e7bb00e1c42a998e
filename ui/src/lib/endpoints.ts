// The product's web service endpoints. The build-time flag VITE_MORVELLAN_DEV=1 selects the local
// development service; otherwise VITE_MORVELLAN_SERVICE_ORIGIN (or the default below) is used.

export interface Endpoints {
  RULES_URL: string;
  JWKS_URL: string;
  SYNC_URL: string;
}

export const PRODUCTION_ORIGIN = "https://api.morvellan.app";
export const DEVELOPMENT_ORIGIN = "http://localhost:3000";

export function endpointsFor(origin: string): Endpoints {
  const base = origin.replace(/\/+$/, "");
  return {
    RULES_URL: `${base}/api/v1/rules`,
    JWKS_URL: `${base}/.well-known/jwks.json`,
    SYNC_URL: `${base}/api/client/sync`,
  };
}

export function serviceOrigin(
  env: { VITE_MORVELLAN_DEV?: string; VITE_MORVELLAN_SERVICE_ORIGIN?: string } = import.meta.env,
): string {
  if (env.VITE_MORVELLAN_DEV === "1") return DEVELOPMENT_ORIGIN;
  const configured = env.VITE_MORVELLAN_SERVICE_ORIGIN?.trim();
  return configured ? configured : PRODUCTION_ORIGIN;
}

export function endpoints(): Endpoints {
  return endpointsFor(serviceOrigin());
}
