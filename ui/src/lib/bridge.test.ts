import { afterEach, describe, expect, it, vi } from "vitest";
import { createIpcBridge } from "./bridge";

type Reply = (message: { cmd: string; args: Record<string, unknown> }) => unknown;

function installShell(reply: Reply) {
  const posted: { cmd: string; args: Record<string, unknown> }[] = [];
  const postMessage = vi.fn(async (text: string) => {
    const message = JSON.parse(text);
    posted.push(message);
    return reply(message);
  });
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return posted;
}

const ok = (value: unknown) => JSON.stringify({ ok: true, value });
const fail = (error: string) => JSON.stringify({ ok: false, error });

afterEach(() => {
  delete window.webkit;
});

describe("command call", () => {
  it("posts the command and its arguments as JSON and resolves with the value", async () => {
    const posted = installShell(() => ok({ redacted: "<SECRET>", total: 1 }));
    const bridge = createIpcBridge();
    await expect(bridge.invoke("redact", { input: "ghp_x" })).resolves.toEqual({ redacted: "<SECRET>", total: 1 });
    expect(posted).toEqual([{ cmd: "redact", args: { input: "ghp_x" } }]);
  });

  it("sends an empty object for a command without arguments", async () => {
    const posted = installShell(() => ok({ total: 31, custom: 0 }));
    await createIpcBridge().invoke("rule_info");
    expect(posted[0].args).toEqual({});
  });

  it.each([
    ["an error answer", () => fail("missing path"), "missing path"],
    ["an unreadable answer", () => "not json", "IPC bridge sent an unreadable answer"],
    ["an answer without ok", () => JSON.stringify({ value: 1 }), "IPC bridge sent an unreadable answer"],
  ])("rejects with the text itself for %s", async (_name, reply, text) => {
    installShell(reply);
    await expect(createIpcBridge().invoke("start_tail", { path: " " })).rejects.toBe(text);
  });

  it("accepts an answer that is already an object", async () => {
    installShell(() => ({ ok: true, value: null }));
    await expect(createIpcBridge().invoke("stop_tail", { id: "x" })).resolves.toBeNull();
  });

  it("rejects when there is no shell", async () => {
    await expect(createIpcBridge().invoke("rule_info")).rejects.toBe("IPC bridge unavailable");
  });
});

describe("event subscription", () => {
  it("registers a numbered handler, delivers payloads to it, and unlistens by event id", async () => {
    const posted = installShell(({ cmd }) => ok(cmd === "plugin:event|listen" ? 17 : null));
    const bridge = createIpcBridge();
    const seen: unknown[] = [];
    const unlisten = await bridge.listen("stream:line", (e) => seen.push(e.payload));

    const listenCall = posted[0];
    expect(listenCall.cmd).toBe("plugin:event|listen");
    expect(listenCall.args.event).toBe("stream:line");
    const handler = listenCall.args.handler as number;
    expect(Number.isInteger(handler)).toBe(true);

    bridge.deliver({ event: "stream:line", handler, payload: { id: "tail-1-2", line: "a\n" } });
    bridge.deliver(JSON.stringify({ event: "stream:line", handler, payload: { id: "tail-1-2", line: "b\n" } }));
    bridge.deliver({ event: "stream:line", handler: handler + 1000, payload: { id: "x", line: "other\n" } });
    expect(seen).toEqual([
      { id: "tail-1-2", line: "a\n" },
      { id: "tail-1-2", line: "b\n" },
    ]);

    await unlisten();
    expect(posted[1]).toEqual({ cmd: "plugin:event|unlisten", args: { event: "stream:line", eventId: 17 } });
    bridge.deliver({ event: "stream:line", handler, payload: { id: "tail-1-2", line: "late\n" } });
    expect(seen).toHaveLength(2);
  });

  it("drops the page handler before the shell answers the unlisten", async () => {
    let release: (v: string) => void = () => {};
    const posted = installShell(({ cmd }) =>
      cmd === "plugin:event|unlisten" ? new Promise<string>((r) => (release = r)) : ok(3),
    );
    const bridge = createIpcBridge();
    const seen: unknown[] = [];
    const unlisten = await bridge.listen("stream:ended", (e) => seen.push(e.payload));
    const handler = posted[0].args.handler as number;
    const pending = unlisten();
    bridge.deliver({ event: "stream:ended", handler, payload: { id: "a" } });
    release(ok(null));
    await pending;
    expect(seen).toEqual([]);
  });

  it("gives distinct handler numbers and rejects a refused subscription", async () => {
    const posted = installShell(({ cmd, args }) =>
      args.event === "stream:ended" ? fail("not allowed") : ok(cmd === "plugin:event|listen" ? 1 : null),
    );
    const bridge = createIpcBridge();
    await bridge.listen("stream:line", () => {});
    await expect(bridge.listen("stream:ended", () => {})).rejects.toBe("not allowed");
    expect(posted[0].args.handler).not.toBe(posted[1].args.handler);
  });

  it("keeps delivering when one handler throws", async () => {
    const posted = installShell(() => ok(1));
    const bridge = createIpcBridge();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await bridge.listen("stream:line", () => {
      throw new Error("boom");
    });
    expect(() =>
      bridge.deliver({ event: "stream:line", handler: posted[0].args.handler as number, payload: {} }),
    ).not.toThrow();
    expect(error).toHaveBeenCalled();
  });
});
