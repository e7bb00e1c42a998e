// A scripted bridge for unit tests: command answers by name, a record of every call, and events
// delivered to the current subscribers.

import type { Bridge, CommandArgs, EventHandler, Unlisten } from "../lib/bridge";
import { setBridge } from "../lib/bridge";

export type Answer = (args: CommandArgs) => unknown;

export interface Call {
  cmd: string;
  args: CommandArgs;
}

export class FakeBridge implements Bridge {
  calls: Call[] = [];
  answers = new Map<string, Answer>();
  subscribers = new Map<string, Set<EventHandler<unknown>>>();
  listenFailures = new Map<string, unknown>();
  unlistened: string[] = [];

  /** Answers `cmd` with a value, or with the result of a function of the arguments. */
  on(cmd: string, answer: unknown): this {
    this.answers.set(cmd, typeof answer === "function" ? (answer as Answer) : () => answer);
    return this;
  }

  /** Rejects `cmd` with a reason (the back end's error string, normally). */
  reject(cmd: string, reason: unknown): this {
    this.answers.set(cmd, () => Promise.reject(reason));
    return this;
  }

  /** Answers `cmd` only when the returned function is called. */
  defer(cmd: string): { resolve(value: unknown): void; reject(reason: unknown): void }[] {
    const pending: { resolve(value: unknown): void; reject(reason: unknown): void }[] = [];
    this.answers.set(cmd, () => new Promise((resolve, reject) => pending.push({ resolve, reject })));
    return pending;
  }

  failListen(event: string, reason: unknown): this {
    this.listenFailures.set(event, reason);
    return this;
  }

  async invoke<T>(cmd: string, args: CommandArgs = {}): Promise<T> {
    this.calls.push({ cmd, args });
    const answer = this.answers.get(cmd);
    if (!answer) throw `Command ${cmd} not found`;
    return (await answer(args)) as T;
  }

  async listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    this.calls.push({ cmd: "listen", args: { event } });
    if (this.listenFailures.has(event)) throw this.listenFailures.get(event);
    const set = this.subscribers.get(event) ?? new Set();
    set.add(handler as EventHandler<unknown>);
    this.subscribers.set(event, set);
    return async () => {
      set.delete(handler as EventHandler<unknown>);
      this.unlistened.push(event);
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.subscribers.get(event) ?? []) handler({ event, id: 0, payload });
  }

  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  callsOf(cmd: string): Call[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }
}

export function installFakeBridge(): FakeBridge {
  const bridge = new FakeBridge();
  setBridge(bridge);
  return bridge;
}
