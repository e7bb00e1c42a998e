// The page's link to the back end: named command calls and event subscriptions over the window
// shell's "ipc" script message handler. Tests and a plain browser install a fake with setBridge.

export type CommandArgs = Record<string, unknown>;

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;

/** Drops the page's handler, then asks the shell to remove its listener. */
export type Unlisten = () => Promise<void>;

export interface Bridge {
  invoke<T = unknown>(cmd: string, args?: CommandArgs): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten>;
}

/** What the shell evaluates for every event it delivers to one registered listener. */
export interface DeliveredMessage {
  event: string;
  handler: number;
  payload: unknown;
}

interface IpcHandler {
  postMessage(message: string): Promise<unknown> | unknown;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: IpcHandler } };
    __MORVELLAN_IPC__?: { deliver(message: DeliveredMessage | string): void };
  }
}

export const BRIDGE_UNAVAILABLE = "IPC bridge unavailable";
const BAD_REPLY = "IPC bridge sent an unreadable answer";

function ipcHandler(): IpcHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.ipc;
}

function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/** Reads the shell's reply: a JSON text (or an already parsed object) {ok, value} or {ok, error}. */
function settleReply<T>(reply: unknown): T {
  let answer: unknown = reply;
  if (typeof reply === "string") {
    try {
      answer = JSON.parse(reply);
    } catch {
      throw BAD_REPLY;
    }
  }
  if (answer === null || typeof answer !== "object" || !("ok" in answer)) throw BAD_REPLY;
  const { ok, value, error } = answer as { ok: unknown; value?: unknown; error?: unknown };
  if (ok === true) return (value ?? null) as T;
  throw typeof error === "string" ? error : BAD_REPLY;
}

/** The bridge over window.webkit.messageHandlers.ipc. */
export function createIpcBridge(): Bridge & { deliver(message: DeliveredMessage | string): void } {
  const handlers = new Map<number, EventHandler<unknown>>();
  let nextHandler = 1;

  async function invoke<T>(cmd: string, args: CommandArgs = {}): Promise<T> {
    const ipc = ipcHandler();
    if (!ipc || typeof ipc.postMessage !== "function") throw BRIDGE_UNAVAILABLE;
    let reply: unknown;
    try {
      reply = await ipc.postMessage(JSON.stringify({ cmd, args }));
    } catch (reason) {
      throw errorText(reason);
    }
    return settleReply<T>(reply);
  }

  async function listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    const handlerId = nextHandler++;
    handlers.set(handlerId, handler as EventHandler<unknown>);
    let eventId: unknown;
    try {
      eventId = await invoke("plugin:event|listen", { event, handler: handlerId });
    } catch (reason) {
      handlers.delete(handlerId);
      throw reason;
    }
    return async () => {
      handlers.delete(handlerId);
      await invoke("plugin:event|unlisten", { event, eventId });
    };
  }

  function deliver(message: DeliveredMessage | string): void {
    let msg: unknown = message;
    if (typeof message === "string") {
      try {
        msg = JSON.parse(message);
      } catch {
        return;
      }
    }
    if (msg === null || typeof msg !== "object") return;
    const { event, handler, payload } = msg as Partial<DeliveredMessage>;
    if (typeof handler !== "number" || typeof event !== "string") return;
    const fn = handlers.get(handler);
    if (!fn) return;
    try {
      fn({ event, id: handler, payload });
    } catch (err) {
      // A failing handler must not break the shell's delivery script.
      console.error(err);
    }
  }

  return { invoke, listen, deliver };
}

const ipcBridge = createIpcBridge();
let current: Bridge = ipcBridge;

if (typeof window !== "undefined") {
  window.__MORVELLAN_IPC__ = { deliver: (message) => ipcBridge.deliver(message) };
}

/** Replaces the bridge (tests, a plain browser); returns the one that was in place. */
export function setBridge(bridge: Bridge | null): Bridge {
  const previous = current;
  current = bridge ?? ipcBridge;
  return previous;
}

export function invoke<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  try {
    return current.invoke<T>(cmd, args);
  } catch (reason) {
    return Promise.reject(reason);
  }
}

export function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  try {
    return current.listen<T>(event, handler);
  } catch (reason) {
    return Promise.reject(reason);
  }
}

/** The text of a rejection: the back end's error string itself, or an error's message. */
export function reasonText(reason: unknown): string {
  return errorText(reason);
}
