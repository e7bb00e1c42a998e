// Page settings in the web view's local storage. A storage that fails reads as empty and drops
// writes; callers that must know about a failure use the strict forms.

export const SETTING_KEYS = {
  theme: "theme",
  offline: "offline",
  rulesEtag: "rulesEtag",
  deviceId: "deviceId",
} as const;

export function readSettingStrict(key: string): string | null {
  return window.localStorage.getItem(key);
}

export function writeSettingStrict(key: string, value: string): void {
  window.localStorage.setItem(key, value);
}

export function readSetting(key: string): string | null {
  try {
    return readSettingStrict(key);
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string): void {
  try {
    writeSettingStrict(key, value);
  } catch {
    // A full or refused storage leaves the setting unsaved.
  }
}
