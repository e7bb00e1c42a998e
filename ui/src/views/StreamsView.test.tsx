import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { beforeEach, describe, expect, it } from "vitest";
import { captureDownloads, stubClipboard } from "../test/dom";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { EXPORT_CHARS, exportTail, StreamsView } from "./StreamsView";

const ID = "tail-4242-1765876442";
let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge()
    .on("start_tail", ({ path }: Record<string, unknown>) => {
      if (String(path).trim() === "") throw "missing path";
      return ID;
    })
    .on("stop_tail", true);
});

const pathField = () => screen.getByPlaceholderText("Enter file path to tail (e.g., /var/log/system.log)");
const stream = () => screen.getByLabelText("Redacted stream") as HTMLTextAreaElement;
const button = (name: string) => screen.getByRole("button", { name });
const counters = () => screen.getByTestId("stream-counters");
const line = (payload: unknown) => act(() => bridge.emit("stream:line", payload));

async function start(path = "/var/log/app.log") {
  fireEvent.change(pathField(), { target: { value: path } });
  fireEvent.click(button("Start"));
  await screen.findByRole("button", { name: "Stop" });
}

describe("StreamsView", () => {
  it("shows the mode row, the notes and Start disabled for a blank path", () => {
    render(<StreamsView />);
    expect(button("File (tail)")).toBeDisabled();
    expect(counters()).toHaveTextContent("Lines: 0 • Redactions: 0");
    expect(screen.getByText("Experimental Feature")).toBeInTheDocument();
    expect(
      screen.getByText(
        "On Unix like systems (MacOS/Linux) you can tail and redact the stream of a log file directly by entering it's absolute path.",
      ),
    ).toBeInTheDocument();
    expect(
      screen.getByText("This feature is actively being developed for other Operating Systems and will be released soon."),
    ).toBeInTheDocument();
    expect(button("Start")).toBeDisabled();
    fireEvent.change(pathField(), { target: { value: "   " } });
    expect(button("Start")).toBeDisabled();
    expect(button("Copy")).toBeDisabled();
  });

  it("starts with the trimmed path and appends only its own lines as received", async () => {
    render(<StreamsView />);
    await start("  /var/log/app.log ");
    expect(bridge.callsOf("start_tail")[0].args).toEqual({ path: "/var/log/app.log" });
    line({ id: ID, line: "user=<EMAIL>\n" });
    line({ id: "tail-1-1", line: "other stream\n" });
    line({ id: ID, line: "partial" });
    line({ id: ID });
    line({ id: ID, line: " rest\r\n" });
    expect(counters()).toHaveTextContent("Lines: 4 • Redactions: 0");
    // The text area shows line breaks normalised; the collected text keeps them as sent.
    expect(stream()).toHaveValue("user=<EMAIL>\npartial rest\n");
    const clipboard = stubClipboard();
    fireEvent.click(button("Copy"));
    await waitFor(() => expect(clipboard).toHaveBeenCalledWith("user=<EMAIL>\npartial rest\r\n"));
  });

  it("drops and does not count lines that arrive while paused", async () => {
    render(<StreamsView />);
    await start();
    line({ id: ID, line: "one\n" });
    fireEvent.click(button("Pause"));
    line({ id: ID, line: "missed\n" });
    fireEvent.click(button("Resume"));
    line({ id: ID, line: "two\n" });
    expect(stream()).toHaveValue("one\ntwo\n");
    expect(counters()).toHaveTextContent("Lines: 2");
  });

  it("stops the stream, unsubscribes and goes idle; a new start begins empty", async () => {
    render(<StreamsView />);
    await start();
    line({ id: ID, line: "one\n" });
    fireEvent.click(button("Stop"));
    await screen.findByRole("button", { name: "Start" });
    expect(bridge.callsOf("stop_tail")[0].args).toEqual({ id: ID });
    expect(bridge.unlistened.sort()).toEqual(["stream:ended", "stream:line"]);
    line({ id: ID, line: "late\n" });
    expect(stream()).toHaveValue("one\n");

    await start("/tmp/other.log");
    expect(stream()).toHaveValue("");
    expect(counters()).toHaveTextContent("Lines: 0 • Redactions: 0");
  });

  it("goes idle on its own stream:ended and ignores another stream's", async () => {
    render(<StreamsView />);
    await start();
    act(() => bridge.emit("stream:ended", { id: "tail-1-1" }));
    expect(button("Stop")).toBeInTheDocument();
    act(() => bridge.emit("stream:ended", { id: ID }));
    expect(button("Start")).toBeInTheDocument();
  });

  it("becomes idle even when stop_tail fails", async () => {
    render(<StreamsView />);
    await start();
    bridge.reject("stop_tail", "boom");
    fireEvent.click(button("Stop"));
    await screen.findByRole("button", { name: "Start" });
  });

  it("keeps paused across a new start", async () => {
    render(<StreamsView />);
    await start();
    fireEvent.click(button("Pause"));
    fireEvent.click(button("Stop"));
    await screen.findByRole("button", { name: "Start" });
    await start();
    expect(button("Resume")).toBeInTheDocument();
    line({ id: ID, line: "dropped\n" });
    expect(stream()).toHaveValue("");
  });

  it.each([
    ["a rejected start", (b: FakeBridge) => b.reject("start_tail", "missing path"), "Failed to start tail: missing path\n"],
    [
      "a refused subscription",
      (b: FakeBridge) => b.failListen("stream:ended", new Error("not allowed")),
      "Failed to start tail: not allowed\n",
    ],
  ])("shows %s in the text and stays idle", async (_name, arrange, text) => {
    arrange(bridge);
    render(<StreamsView />);
    fireEvent.change(pathField(), { target: { value: "/x" } });
    fireEvent.click(button("Start"));
    await waitFor(() => expect(stream()).toHaveValue(text));
    expect(button("Start")).toBeInTheDocument();
  });

  it("copies the collected text with a toast, and says so when the copy fails", async () => {
    const clipboard = stubClipboard();
    render(
      <>
        <StreamsView />
        <Toaster />
      </>,
    );
    await start();
    line({ id: ID, line: "one\n" });
    fireEvent.click(button("Copy"));
    expect(await screen.findByText("Copied to clipboard")).toBeInTheDocument();
    expect(clipboard).toHaveBeenCalledWith("one\n");
    clipboard.mockRejectedValue(new Error("denied"));
    fireEvent.click(button("Copy"));
    expect(await screen.findByText("Copy failed")).toBeInTheDocument();
  });

  it("exports the text as stream-redacted.txt", async () => {
    const downloads = captureDownloads();
    render(<StreamsView />);
    fireEvent.click(button("Export last 0.5 MB"));
    await start();
    line({ id: ID, line: "a\n" });
    fireEvent.click(button("Export last 0.5 MB"));
    expect(downloads.map((d) => [d.name, d.type, d.revoked])).toEqual([
      ["stream-redacted.txt", "text/plain", true],
      ["stream-redacted.txt", "text/plain", true],
    ]);
    expect(await Promise.all(downloads.map((d) => d.text))).toEqual(["", "a\n"]);
  });
});

describe("exportTail", () => {
  it("keeps exactly the last 524,288 UTF-16 code units", () => {
    expect(EXPORT_CHARS).toBe(524_288);
    const text = "x".repeat(10) + "é".repeat(EXPORT_CHARS - 1) + "\u{1F600}";
    const tail = exportTail(text);
    expect(tail.length).toBe(524_288);
    expect(tail.startsWith("é")).toBe(true);
    expect(tail).toBe(text.slice(-524_288));
    expect(exportTail("short")).toBe("short");
    expect(exportTail("")).toBe("");
    const exact = "y".repeat(EXPORT_CHARS);
    expect(exportTail(exact)).toBe(exact);
  });
});
