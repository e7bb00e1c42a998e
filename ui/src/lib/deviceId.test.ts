import { describe, expect, it, vi } from "vitest";
import { loadDeviceId } from "./deviceId";

describe("loadDeviceId", () => {
  it("keeps a stored id", () => {
    localStorage.setItem("deviceId", "abc-123");
    expect(loadDeviceId()).toBe("abc-123");
  });

  it("makes and stores a UUID when none is stored", () => {
    const id = loadDeviceId();
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(localStorage.getItem("deviceId")).toBe(id);
  });

  it("replaces an empty stored id", () => {
    localStorage.setItem("deviceId", "");
    expect(loadDeviceId()).not.toBe("");
  });

  it("builds a time-and-random id where there is no UUID generator", () => {
    vi.stubGlobal("crypto", {});
    const id = loadDeviceId();
    expect(id).toMatch(/^[0-9a-f]+-[0-9a-f]{1,8}-[0-9a-f]{1,8}$/);
    expect(localStorage.getItem("deviceId")).toBe(id);
  });

  it.each([
    ["reading", "getItem"],
    ["writing", "setItem"],
  ] as const)("is unknown-device when %s the storage fails", (_name, method) => {
    vi.spyOn(Storage.prototype, method).mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(loadDeviceId()).toBe("unknown-device");
  });
});
