import { readSettingStrict, SETTING_KEYS, writeSettingStrict } from "./storage";

export const UNKNOWN_DEVICE = "unknown-device";

function randomHex(): string {
  return Math.random().toString(16).slice(2, 10);
}

function makeDeviceId(): string {
  const uuid = globalThis.crypto?.randomUUID;
  if (typeof uuid === "function") return uuid.call(globalThis.crypto);
  return `${Date.now().toString(16)}-${randomHex()}-${randomHex()}`;
}

/** The stored device id, or a new one that is stored; "unknown-device" when storage fails. */
export function loadDeviceId(): string {
  try {
    const stored = readSettingStrict(SETTING_KEYS.deviceId);
    if (stored) return stored;
    const id = makeDeviceId();
    writeSettingStrict(SETTING_KEYS.deviceId, id);
    return id;
  } catch {
    return UNKNOWN_DEVICE;
  }
}
