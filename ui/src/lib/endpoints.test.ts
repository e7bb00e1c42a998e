import { describe, expect, it } from "vitest";
import { endpointsFor, serviceOrigin } from "./endpoints";

describe("endpoints", () => {
  it.each([
    [{ VITE_MORVELLAN_DEV: "1" }, "http://localhost:3000"],
    [{ VITE_MORVELLAN_DEV: "1", VITE_MORVELLAN_SERVICE_ORIGIN: "https://x.test" }, "http://localhost:3000"],
    [{ VITE_MORVELLAN_DEV: "true" }, "https://api.morvellan.app"],
    [{}, "https://api.morvellan.app"],
    [{ VITE_MORVELLAN_SERVICE_ORIGIN: "https://rules.example.test/" }, "https://rules.example.test/"],
  ])("%o selects %s", (env, origin) => {
    expect(serviceOrigin(env)).toBe(origin);
  });

  it("puts the three paths on the origin", () => {
    expect(endpointsFor("http://localhost:3000/")).toEqual({
      RULES_URL: "http://localhost:3000/api/v1/rules",
      JWKS_URL: "http://localhost:3000/.well-known/jwks.json",
      SYNC_URL: "http://localhost:3000/api/client/sync",
    });
  });
});
