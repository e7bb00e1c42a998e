// Browser facilities that jsdom lacks, recorded for assertions.

import { vi } from "vitest";

export function stubClipboard(writeText = vi.fn(async (_text: string) => {})) {
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  return writeText;
}

export interface Download {
  name: string;
  type: string;
  text: Promise<string>;
  revoked: boolean;
}

/** Captures downloads offered through object URLs and anchor clicks. */
export function captureDownloads(): Download[] {
  const downloads: Download[] = [];
  const blobs = new Map<string, Blob>();
  let n = 0;
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:test/${++n}`;
    blobs.set(url, blob);
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => {
    const d = downloads.find((x) => (x as Download & { url: string }).url === url);
    if (d) d.revoked = true;
  });
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    const blob = blobs.get(this.href)!;
    downloads.push({ name: this.download, type: blob.type, text: blob.text(), revoked: false, url: this.href } as Download);
  });
  return downloads;
}
