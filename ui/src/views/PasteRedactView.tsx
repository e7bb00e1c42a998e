import { useCallback, useEffect, useRef, useState, type DragEvent, type MouseEvent } from "react";
import { DiffView } from "../components/DiffView";
import { Button } from "../components/ui/button";
import { Textarea } from "../components/ui/textarea";
import { redact } from "../lib/commands";
import { downloadText, readFileText, writeClipboard } from "../lib/files";
import { scanHeadsUp } from "../lib/headsUp";
import { cn } from "../lib/utils";

export const FILE_ACCEPT =
  ".txt,.log,.md,.json,.yaml,.yml,.sh,.env,.conf,.cfg,.ini,.ts,.tsx,.js,.jsx,.py,.go,.rb,.rs,.java,.cs,.cpp,.c,.h,.hpp,.toml,.lock,.cfg,.conf,.properties,.*";

const COPIED_MS = 1500;
// Past this length a text field stops sizing itself to its content: measuring megabytes of text
// on every layout would hold up the page.
const GROW_LIMIT = 100_000;

const isMod = (e: KeyboardEvent) => e.ctrlKey || e.metaKey;
const keyIs = (e: KeyboardEvent, key: string) => e.key.toLowerCase() === key.toLowerCase();

export function PasteRedactView() {
  const [inputText, setInputText] = useState("");
  const [outputText, setOutputText] = useState("");
  const [redactionTotal, setRedactionTotal] = useState<number | null>(null);
  const [processing, setProcessing] = useState(false);
  const [copied, setCopied] = useState(false);
  const [revealOriginal, setRevealOriginal] = useState(false);
  const [showDiff, setShowDiff] = useState(false);
  const [headsUp, setHeadsUp] = useState<string | null>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const copyTimers = useRef(new Set<number>());

  useEffect(() => {
    const timers = copyTimers.current;
    return () => {
      timers.forEach((t) => window.clearTimeout(t));
      timers.clear();
    };
  }, []);

  const processInput = useCallback(async () => {
    if (inputText.trim() === "") return;
    setHeadsUp(scanHeadsUp(inputText));
    setProcessing(true);
    try {
      const answer = await redact(inputText);
      if (typeof answer?.redacted === "string") setOutputText(answer.redacted);
      if (typeof answer?.total === "number") setRedactionTotal(answer.total);
    } catch {
      // A rejected redaction leaves the output and the count as they were.
    } finally {
      setProcessing(false);
    }
  }, [inputText]);

  const copyText = useCallback(
    async (click?: { altKey: boolean }) => {
      const text = click?.altKey ? inputText : outputText;
      if (text === "") return;
      try {
        await writeClipboard(text);
      } catch {
        return;
      }
      setCopied(true);
      const timer = window.setTimeout(() => {
        copyTimers.current.delete(timer);
        setCopied(false);
      }, COPIED_MS);
      copyTimers.current.add(timer);
    },
    [inputText, outputText],
  );

  const saveAs = useCallback(() => {
    downloadText(outputText, "redacted.txt");
  }, [outputText]);

  const panicScrub = useCallback(() => {
    setOutputText("");
    setCopied(false);
    writeClipboard("").catch(() => {});
  }, []);

  const clearAll = useCallback(() => {
    setInputText("");
    setOutputText("");
    setRedactionTotal(null);
    setCopied(false);
    setHeadsUp(null);
    setRevealOriginal(false);
    setShowDiff(false);
    if (fileInputRef.current) fileInputRef.current.value = "";
  }, []);

  const readIntoInput = useCallback(async (file: File | undefined) => {
    if (!file) return;
    const text = await readFileText(file);
    if (text !== null) setInputText(text);
  }, []);

  // Keyboard shortcuts on the whole window; renewed with the texts so they act on the current ones.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const escape = e.key === "Escape";
      const action =
        isMod(e) && e.key === "Enter"
          ? processInput
          : isMod(e) && keyIs(e, "c")
            ? () => copyText()
            : escape && !e.shiftKey
              ? clearAll
              : isMod(e) && keyIs(e, "s")
                ? saveAs
                : escape && e.shiftKey
                  ? panicScrub
                  : null;
      if (!action) return;
      e.preventDefault();
      void action();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [inputText, outputText, processInput, copyText, clearAll, saveAs, panicScrub]);

  const onDragOver = (e: DragEvent<HTMLDivElement>) => e.preventDefault();
  const onDrop = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    void readIntoInput(e.dataTransfer?.files?.[0]);
  };

  const rightLabel = revealOriginal ? "Original (revealed)" : "Output (redacted)";
  const fieldClass = (text: string) =>
    cn(
      "min-h-[50vh] max-h-[75vh] resize-none overflow-auto font-mono text-[13px] leading-relaxed",
      text.length > GROW_LIMIT && "h-[75vh] [field-sizing:fixed]",
    );

  return (
    <div
      className="grid grid-cols-1 gap-4 md:grid-cols-2"
      onDragOver={onDragOver}
      onDrop={onDrop}
      data-testid="paste-area"
    >
      <section className="flex min-w-0 flex-col gap-2">
        <label htmlFor="paste-input" className="text-sm font-medium">
          Input (paste, or drop a file)
        </label>
        <Textarea
          id="paste-input"
          className={fieldClass(inputText)}
          value={inputText}
          placeholder="Paste code, logs, or text here..."
          onChange={(e) => setInputText(e.target.value)}
        />
        {headsUp !== null && (
          <p className="text-xs text-orange-600 dark:text-orange-400" role="status">
            {headsUp}
          </p>
        )}
        <div className="flex flex-wrap gap-2">
          <input
            ref={fileInputRef}
            type="file"
            accept={FILE_ACCEPT}
            className="hidden"
            data-testid="file-input"
            onChange={(e) => void readIntoInput(e.target.files?.[0])}
          />
          <Button variant="secondary" onClick={() => fileInputRef.current?.click()}>
            Load file
          </Button>
          <Button onClick={() => void processInput()} disabled={processing || inputText.trim() === ""}>
            {processing ? "Processing..." : "Process"}
          </Button>
          <Button variant="ghost" onClick={clearAll}>
            Clear
          </Button>
          <Button variant="outline" onClick={() => setRevealOriginal((v) => !v)} aria-pressed={revealOriginal}>
            {revealOriginal ? "Hide original" : "Reveal original"}
          </Button>
          <Button variant="outline" onClick={() => setShowDiff((v) => !v)} aria-pressed={showDiff}>
            {showDiff ? "Hide diff" : "Diff view"}
          </Button>
        </div>
      </section>

      <section className="flex min-w-0 flex-col gap-2">
        <label htmlFor={showDiff ? undefined : "paste-output"} className="text-sm font-medium">
          {rightLabel}
        </label>
        {showDiff ? (
          <DiffView oldValue={inputText} newValue={outputText} splitView hideLineNumbers={false} />
        ) : revealOriginal ? (
          <Textarea
            id="paste-output"
            className={fieldClass(inputText)}
            value={inputText}
            placeholder="Original text"
            onChange={(e) => setInputText(e.target.value)}
          />
        ) : (
          <Textarea
            id="paste-output"
            className={fieldClass(outputText)}
            value={outputText}
            placeholder="Processed redacted text will appear here..."
            onChange={(e) => setOutputText(e.target.value)}
          />
        )}
        <div className="flex flex-wrap items-center gap-2">
          <Button
            variant="outline"
            title="Copies the redacted version. Hold ⌥ to copy original."
            disabled={outputText === "" && inputText === ""}
            onClick={(e: MouseEvent<HTMLButtonElement>) => void copyText(e)}
          >
            Copy
          </Button>
          {copied && <span className="text-xs text-green-600 dark:text-green-400">Copied!</span>}
          <Button variant="outline" onClick={saveAs}>
            Save as…
          </Button>
          <Button variant="destructive" title="Panic scrub (Shift+Esc)" onClick={panicScrub}>
            Panic scrub
          </Button>
        </div>
        {typeof redactionTotal === "number" && (
          <p className="text-xs text-muted-foreground" data-testid="redaction-total">
            Redactions: total {redactionTotal}
          </p>
        )}
      </section>
    </div>
  );
}
