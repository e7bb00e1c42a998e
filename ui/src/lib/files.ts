// Clipboard, downloads and file reading for the views.

// Engines without the asynchronous clipboard still copy a selection.
function copyBySelection(text: string): void {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  const active = document.activeElement as HTMLElement | null;
  try {
    area.select();
    if (!document.execCommand("copy")) throw new Error("Clipboard unavailable");
  } finally {
    area.remove();
    active?.focus?.();
  }
}

export async function writeClipboard(text: string): Promise<void> {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (clipboard && typeof clipboard.writeText === "function") {
    await clipboard.writeText(text);
    return;
  }
  if (typeof document.execCommand !== "function") throw new Error("Clipboard unavailable");
  copyBySelection(text);
}

/** Offers a text as a plain-text download through a temporary object URL. */
export function downloadText(text: string, fileName: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.style.display = "none";
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** Reads a file as UTF-8 text; null when it cannot be read. */
export async function readFileText(file: File): Promise<string | null> {
  try {
    return (await file.text()) ?? "";
  } catch {
    return null;
  }
}
