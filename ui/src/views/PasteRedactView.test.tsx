import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { captureDownloads, stubClipboard } from "../test/dom";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { PasteRedactView } from "./PasteRedactView";

let bridge: FakeBridge;
let clipboard: ReturnType<typeof stubClipboard>;

beforeEach(() => {
  bridge = installFakeBridge().on("redact", ({ input }: Record<string, unknown>) => {
    const redacted = String(input).replace(/ghp_\w+|hunter\w+/g, "<SECRET>");
    return { redacted, total: (String(input).match(/ghp_\w+|hunter\w+/g) ?? []).length };
  });
  clipboard = stubClipboard();
});

const input = () => screen.getByPlaceholderText("Paste code, logs, or text here...") as HTMLTextAreaElement;
const output = () => screen.getByPlaceholderText("Processed redacted text will appear here...") as HTMLTextAreaElement;
const button = (name: string) => screen.getByRole("button", { name });
const type = (el: HTMLElement, value: string) => fireEvent.change(el, { target: { value } });
const key = (init: KeyboardEventInit) => fireEvent.keyDown(window, init);

// Settles the answer and the effects it renews (the window's shortcuts read the new texts only
// once those have run).
async function processText(text: string) {
  type(input(), text);
  await act(async () => {
    fireEvent.click(button("Process"));
  });
  await waitFor(() => expect(button("Process")).toBeEnabled());
}

describe("Process", () => {
  it("redacts the untrimmed input and shows the output and the count", async () => {
    render(<PasteRedactView />);
    await processText("  token ghp_abc and hunter22\n");
    expect(bridge.callsOf("redact")[0].args).toEqual({ input: "  token ghp_abc and hunter22\n" });
    expect(output()).toHaveValue("  token <SECRET> and <SECRET>\n");
    expect(screen.getByText("Redactions: total 2")).toBeInTheDocument();
  });

  it("shows a count of 0", async () => {
    render(<PasteRedactView />);
    await processText("plain text");
    expect(screen.getByText("Redactions: total 0")).toBeInTheDocument();
  });

  it("reads Processing... while the call runs", async () => {
    const pending = bridge.defer("redact");
    render(<PasteRedactView />);
    type(input(), "abc");
    fireEvent.click(button("Process"));
    expect(button("Processing...")).toBeDisabled();
    await act(async () => pending[0].resolve({ redacted: "abc", total: 0 }));
    expect(button("Process")).toBeEnabled();
  });

  it("is disabled for white space, and Mod+Enter does nothing then", () => {
    render(<PasteRedactView />);
    type(input(), "  \n\t ");
    expect(button("Process")).toBeDisabled();
    key({ key: "Enter", ctrlKey: true });
    expect(bridge.callsOf("redact")).toHaveLength(0);
  });

  it("keeps the earlier output and count when the back end rejects", async () => {
    render(<PasteRedactView />);
    await processText("hunter22");
    bridge.reject("redact", "rules lock");
    await processText("password=hunter99 more");
    expect(output()).toHaveValue("<SECRET>");
    expect(screen.getByText("Redactions: total 1")).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent("Password literal");
  });

  it("lets Mod+Enter start another call while one is running", async () => {
    const pending = bridge.defer("redact");
    render(<PasteRedactView />);
    type(input(), "first");
    key({ key: "Enter", metaKey: true });
    key({ key: "Enter", ctrlKey: true });
    expect(bridge.callsOf("redact")).toHaveLength(2);
    await act(async () => pending[1].resolve({ redacted: "second answer", total: 5 }));
    expect(button("Process")).toBeEnabled();
    await act(async () => pending[0].resolve({ redacted: "first answer", total: 4 }));
    expect(output()).toHaveValue("first answer");
  });
});

describe("heads-up line", () => {
  it("names the matching patterns in order, and goes away for a clean input", async () => {
    render(<PasteRedactView />);
    await processText("Authorization: Bearer abc.def\npassword = hunter22");
    expect(screen.getByRole("status")).toHaveTextContent(
      "Heads-up: potential secrets detected (Password literal, Bearer token). Redaction runs locally.",
    );
    await processText("nothing here");
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("copy, save and scrub", () => {
  it("copies the output and shows Copied! for 1.5 seconds", async () => {
    render(<PasteRedactView />);
    await processText("hunter22");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(async () => {
      fireEvent.click(button("Copy"));
    });
    expect(clipboard).toHaveBeenLastCalledWith("<SECRET>");
    expect(screen.getByText("Copied!")).toBeInTheDocument();
    await act(async () => {
      vi.advanceTimersByTime(1499);
    });
    expect(screen.getByText("Copied!")).toBeInTheDocument();
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.queryByText("Copied!")).toBeNull();
  });

  it("copies the input on Alt+click even with an empty output", async () => {
    render(<PasteRedactView />);
    type(input(), "raw ghp_abc");
    const copy = button("Copy");
    expect(copy).toHaveAttribute("title", "Copies the redacted version. Hold ⌥ to copy original.");
    await act(async () => {
      fireEvent.click(copy, { altKey: true });
    });
    expect(clipboard).toHaveBeenCalledWith("raw ghp_abc");
  });

  it("is disabled while both texts are empty and shows nothing on a failed write", async () => {
    render(<PasteRedactView />);
    expect(button("Copy")).toBeDisabled();
    clipboard.mockRejectedValue(new Error("denied"));
    await processText("hunter22");
    await act(async () => {
      fireEvent.click(button("Copy"));
    });
    expect(screen.queryByText("Copied!")).toBeNull();
  });

  it("saves the output as redacted.txt, also when it is empty", async () => {
    const downloads = captureDownloads();
    render(<PasteRedactView />);
    fireEvent.click(button("Save as…"));
    await processText("hunter22");
    fireEvent.click(button("Save as…"));
    expect(downloads.map((d) => [d.name, d.type, d.revoked])).toEqual([
      ["redacted.txt", "text/plain", true],
      ["redacted.txt", "text/plain", true],
    ]);
    expect(await Promise.all(downloads.map((d) => d.text))).toEqual(["", "<SECRET>"]);
  });

  it("scrubs the output and the clipboard and keeps the rest", async () => {
    render(<PasteRedactView />);
    await processText("password=hunter22");
    const scrub = button("Panic scrub");
    expect(scrub).toHaveAttribute("title", "Panic scrub (Shift+Esc)");
    fireEvent.click(scrub);
    expect(output()).toHaveValue("");
    expect(clipboard).toHaveBeenLastCalledWith("");
    expect(input()).toHaveValue("password=hunter22");
    expect(screen.getByText("Redactions: total 1")).toBeInTheDocument();
    expect(screen.getByRole("status")).toBeInTheDocument();
  });

  it("empties the output even when the clipboard refuses", async () => {
    clipboard.mockRejectedValue(new Error("denied"));
    render(<PasteRedactView />);
    await processText("hunter22");
    fireEvent.click(button("Panic scrub"));
    expect(output()).toHaveValue("");
  });
});

describe("keyboard shortcuts", () => {
  it("Mod+C copies the output, not the selection, and cancels the key", async () => {
    render(<PasteRedactView />);
    await processText("hunter22");
    input().focus();
    input().setSelectionRange(0, 3);
    for (const mod of [{ ctrlKey: true }, { metaKey: true }]) {
      clipboard.mockClear();
      let notCancelled = true;
      await act(async () => {
        notCancelled = fireEvent.keyDown(input(), { key: "C", ...mod });
      });
      expect(notCancelled).toBe(false);
      expect(clipboard).toHaveBeenCalledWith("<SECRET>");
    }
  });

  it("Mod+C with an empty output copies nothing and still cancels the field's copy", () => {
    render(<PasteRedactView />);
    type(input(), "something");
    expect(fireEvent.keyDown(input(), { key: "c", ctrlKey: true })).toBe(false);
    expect(clipboard).not.toHaveBeenCalled();
  });

  it.each([[{}], [{ ctrlKey: true }]])("Escape %o clears everything", async (mods) => {
    render(<PasteRedactView />);
    await processText("password=hunter22");
    fireEvent.click(button("Reveal original"));
    fireEvent.click(button("Diff view"));
    key({ key: "Escape", ...mods });
    expect(input()).toHaveValue("");
    expect(screen.queryByText(/Redactions: total/)).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();
    expect(button("Reveal original")).toBeInTheDocument();
    expect(button("Diff view")).toBeInTheDocument();
    expect(output()).toHaveValue("");
  });

  it("Shift+Escape scrubs instead of clearing", async () => {
    render(<PasteRedactView />);
    await processText("hunter22");
    key({ key: "Escape", shiftKey: true });
    expect(output()).toHaveValue("");
    expect(input()).toHaveValue("hunter22");
    expect(clipboard).toHaveBeenLastCalledWith("");
  });

  it("Mod+S saves and cancels the browser's own save", async () => {
    const downloads = captureDownloads();
    render(<PasteRedactView />);
    await processText("hunter22");
    expect(fireEvent.keyDown(window, { key: "s", metaKey: true })).toBe(false);
    expect(downloads).toHaveLength(1);
    expect(await downloads[0].text).toBe("<SECRET>");
  });

  it("leaves other keys alone", () => {
    render(<PasteRedactView />);
    expect(fireEvent.keyDown(window, { key: "a", ctrlKey: true })).toBe(true);
    expect(fireEvent.keyDown(window, { key: "Enter" })).toBe(true);
  });
});

describe("reveal original and diff view", () => {
  it("shows and edits the input on the right while revealed", async () => {
    render(<PasteRedactView />);
    await processText("hunter22");
    fireEvent.click(button("Reveal original"));
    expect(screen.getByText("Original (revealed)")).toBeInTheDocument();
    const right = screen.getByPlaceholderText("Original text");
    expect(right).toHaveValue("hunter22");
    type(right, "edited");
    expect(input()).toHaveValue("edited");
    fireEvent.click(button("Hide original"));
    expect(screen.getByText("Output (redacted)")).toBeInTheDocument();
    expect(output()).toHaveValue("<SECRET>");
  });

  it("shows the diff, with the label still following Reveal original", async () => {
    render(<PasteRedactView />);
    await processText("a\ntoken hunter22 ok\nb");
    fireEvent.click(button("Diff view"));
    expect(screen.getByTestId("diff-view")).toBeInTheDocument();
    expect(screen.getByText("Output (redacted)")).toBeInTheDocument();
    expect(document.querySelector('[data-diff-word="added"]')).toHaveTextContent("<SECRET>");
    fireEvent.click(button("Reveal original"));
    expect(screen.getByText("Original (revealed)")).toBeInTheDocument();
    expect(screen.getByTestId("diff-view")).toBeInTheDocument();
    fireEvent.click(button("Hide diff"));
    expect(screen.queryByTestId("diff-view")).toBeNull();
  });
});

describe("load and drop", () => {
  const file = (text: string, name = "a.log") => new File([text], name, { type: "text/plain" });

  it("loads a chosen file, and a second one replaces the input but not the output", async () => {
    render(<PasteRedactView />);
    const picker = screen.getByTestId("file-input") as HTMLInputElement;
    expect(picker.accept).toBe(
      ".txt,.log,.md,.json,.yaml,.yml,.sh,.env,.conf,.cfg,.ini,.ts,.tsx,.js,.jsx,.py,.go,.rb,.rs,.java,.cs,.cpp,.c,.h,.hpp,.toml,.lock,.cfg,.conf,.properties,.*",
    );
    fireEvent.change(picker, { target: { files: [file("hunter22")] } });
    await waitFor(() => expect(input()).toHaveValue("hunter22"));
    fireEvent.click(button("Process"));
    await waitFor(() => expect(output()).toHaveValue("<SECRET>"));
    fireEvent.change(picker, { target: { files: [file("second file")] } });
    await waitFor(() => expect(input()).toHaveValue("second file"));
    expect(output()).toHaveValue("<SECRET>");
    expect(screen.getByText("Redactions: total 1")).toBeInTheDocument();
  });

  it("reads a dropped file and accepts the drag", async () => {
    render(<PasteRedactView />);
    const area = screen.getByTestId("paste-area");
    expect(fireEvent.dragOver(area)).toBe(false);
    expect(fireEvent.drop(area, { dataTransfer: { files: [file("dropped ü\n")] } })).toBe(false);
    await waitFor(() => expect(input()).toHaveValue("dropped ü\n"));
    fireEvent.drop(area, { dataTransfer: { files: [] } });
    expect(input()).toHaveValue("dropped ü\n");
  });

  it("keeps the input when a file cannot be read", async () => {
    render(<PasteRedactView />);
    type(input(), "kept");
    const broken = file("x");
    broken.text = () => Promise.reject(new DOMException("gone", "NotReadableError"));
    fireEvent.drop(screen.getByTestId("paste-area"), { dataTransfer: { files: [broken] } });
    await act(async () => {});
    expect(input()).toHaveValue("kept");
  });

  it("Clear empties the file picker's selection", async () => {
    render(<PasteRedactView />);
    const picker = screen.getByTestId("file-input") as HTMLInputElement;
    const clear = vi.spyOn(picker, "value", "set");
    fireEvent.click(button("Clear"));
    expect(clear).toHaveBeenCalledWith("");
  });
});
