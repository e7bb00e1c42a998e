import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { Button } from "../components/ui/button";
import { Textarea } from "../components/ui/textarea";
import { reasonText, type Unlisten } from "../lib/bridge";
import { onStreamEnded, onStreamLine, startTail, stopTail } from "../lib/commands";
import { downloadText, writeClipboard } from "../lib/files";

/** The export keeps the last half megabyte, counted in UTF-16 code units. */
export const EXPORT_CHARS = 524_288;

export function exportTail(text: string): string {
  return text.length > EXPORT_CHARS ? text.slice(text.length - EXPORT_CHARS) : text;
}

export function StreamsView() {
  const [tailPath, setTailPath] = useState("");
  const [running, setRunning] = useState(false);
  const [paused, setPaused] = useState(false);
  const [streamText, setStreamText] = useState("");
  const [streamCounters, setStreamCounters] = useState({ lines: 0, redactions: 0 });
  const streamIdRef = useRef<string | null>(null);
  const unlistenRef = useRef<Unlisten[]>([]);
  const pausedRef = useRef(paused);

  useEffect(() => {
    pausedRef.current = paused;
  }, [paused]);

  const startStream = async () => {
    if (running) return;
    setStreamText("");
    setStreamCounters({ lines: 0, redactions: 0 });
    const path = tailPath.trim();
    if (path === "") return;
    try {
      streamIdRef.current = await startTail(path);
      const unlistenLine = await onStreamLine((event) => {
        if (event.payload?.id !== streamIdRef.current || pausedRef.current) return;
        const line = typeof event.payload?.line === "string" ? event.payload.line : "";
        setStreamText((text) => text + line);
        setStreamCounters((c) => ({ ...c, lines: c.lines + 1 }));
      });
      unlistenRef.current = [unlistenLine];
      const unlistenEnded = await onStreamEnded((event) => {
        if (event.payload?.id === streamIdRef.current) setRunning(false);
      });
      unlistenRef.current = [unlistenLine, unlistenEnded];
      setRunning(true);
    } catch (reason) {
      setStreamText((text) => `${text}Failed to start tail: ${reasonText(reason)}\n`);
      setRunning(false);
    }
  };

  const stopStream = async () => {
    try {
      const id = streamIdRef.current;
      if (id !== null) await stopTail(id);
      for (const unlisten of unlistenRef.current) {
        try {
          await unlisten();
        } catch {
          // An unsubscribe that fails is dropped all the same.
        }
      }
      unlistenRef.current = [];
      streamIdRef.current = null;
    } catch {
      // A failed stop leaves the subscriptions; the view turns idle anyway.
    } finally {
      setRunning(false);
    }
  };

  const copyStream = async () => {
    try {
      await writeClipboard(streamText);
      toast.success("Copied to clipboard");
    } catch {
      toast.error("Copy failed");
    }
  };

  const exportStream = () => downloadText(exportTail(streamText), "stream-redacted.txt");

  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm">Mode:</span>
        <Button variant="secondary" size="sm" disabled>
          File (tail)
        </Button>
        <span className="ml-auto text-xs text-muted-foreground tabular-nums" data-testid="stream-counters">
          Lines: {streamCounters.lines} • Redactions: {streamCounters.redactions}
        </span>
      </div>

      <div className="flex flex-wrap items-center gap-2 sm:flex-nowrap">
        <input
          type="text"
          aria-label="File path"
          value={tailPath}
          onChange={(e) => setTailPath(e.target.value)}
          placeholder="Enter file path to tail (e.g., /var/log/system.log)"
          spellCheck={false}
          className="h-9 min-w-0 flex-1 basis-full rounded-md border border-input bg-background px-3 text-sm shadow-xs outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring sm:basis-auto"
        />
        {running ? (
          <>
            <Button variant="secondary" onClick={() => setPaused((p) => !p)}>
              {paused ? "Resume" : "Pause"}
            </Button>
            <Button variant="outline" onClick={() => void stopStream()}>
              Stop
            </Button>
          </>
        ) : (
          <Button onClick={() => void startStream()} disabled={tailPath.trim() === ""}>
            Start
          </Button>
        )}
        <Button variant="outline" onClick={() => void copyStream()} disabled={streamText === ""}>
          Copy
        </Button>
        <Button variant="outline" onClick={exportStream}>
          Export last 0.5 MB
        </Button>
      </div>

      <div className="flex gap-3">
        <Textarea
          aria-label="Redacted stream"
          readOnly
          value={streamText}
          className="min-h-[50vh] max-h-[75vh] min-w-0 flex-1 resize-none overflow-auto font-mono text-[13px] leading-relaxed"
        />
        <aside className="w-64 shrink-0 self-start rounded-md border p-2">
          <h3 className="text-sm font-medium">Notes</h3>
          <div className="mt-2 flex flex-col gap-2 text-xs text-muted-foreground">
            <p className="font-bold">Experimental Feature</p>
            <p>
              On Unix like systems (MacOS/Linux) you can tail and redact the stream of a log file directly by
              entering it's absolute path.
            </p>
            <p>This feature is actively being developed for other Operating Systems and will be released soon.</p>
          </div>
        </aside>
      </div>
    </div>
  );
}
