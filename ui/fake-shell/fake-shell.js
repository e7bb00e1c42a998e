// A stand-in for the window shell in a plain browser (the Vite dev server and the browser tests).
// It answers the page's "ipc" messages the way the shell does and delivers events through
// window.__MORVELLAN_IPC__.deliver. Settings come from window.__FAKE_SHELL_CONFIG__, read when
// this script runs; what the page asked is kept in window.__FAKE_SHELL__.calls.
(function installFakeShell() {
  const BUILT_IN = [
    ["github_token", 10], ["stripe_key", 10], ["stripe_webhook", 10], ["google_api_key", 10],
    ["openai_key", 10], ["sendgrid", 10], ["slack_webhook_full", 10], ["slack_domain_partial", 12],
    ["aws_access_key", 12], ["aws_secret_key", 12], ["auth_bearer_header", 14], ["jwt", 15],
    ["basic_auth_url", 15], ["scheme_auth_url", 15], ["pem_openSSH", 20], ["pem_rsa", 20],
    ["pgp_private", 20], ["uuid", 30], ["base64_blob", 40], ["k8s_secret_b64", 41],
    ["inline_sensitive_kv", 44], ["generic_secret", 45], ["azure_conn_str", 46], ["iban_ch", 55],
    ["pii_address_label", 58], ["credit_card", 60], ["avs_ahv", 60], ["email", 90], ["ipv4", 90],
    ["phone", 90], ["cloudflare", 95],
  ];

  // A few replacements in the shape of the real engine's markers.
  const REDACTIONS = [
    [/-----BEGIN (?:RSA |OPENSSH )?PRIVATE KEY-----[\s\S]*?-----END (?:RSA |OPENSSH )?PRIVATE KEY-----/g, "<SECRET>"],
    [/\bghp_[A-Za-z0-9]{20,80}\b/g, "<SECRET>"],
    [/\bsk_live_[A-Za-z0-9]{16,}\b/g, "<SECRET>"],
    [/\bAKIA[0-9A-Z]{16}\b/g, "<SECRET>"],
    [/(Authorization\s*:\s*)Bearer\s+[A-Za-z0-9._\-]+/gi, "Authorization: <SECRET>"],
    [/(password|secret|token|api[_-]?key)(\s*[:=]\s*)([^\s,;]{4,})/gi, "$1$2<SECRET>"],
    [/\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b/g, "<EMAIL>"],
    [/\b(?:\d{1,3}\.){3}\d{1,3}\b/g, "<IPV4>"],
    [/\+?\d[\d ]{8,}\d\b/g, "<PHONE>"],
  ];

  const defaults = {
    ruleInfo: { total: 31, custom: 0 },
    ruleInfoAfterSync: { total: 34, custom: 3 },
    customRules: [["acme_internal_token", 5], ["acme_customer_id", 70], ["acme_host", 80]],
    listRules: "ok",
    sync: "notModified",
    syncAnswer: { applied: true, etag: "\"pack-2026-12-16\"", version: "2026.12.16-1" },
    tailLines: [
      "2026-12-16T09:14:02Z INFO  auth: login ok user=<EMAIL> from <IPV4>\n",
      "2026-12-16T09:14:03Z DEBUG http: GET /api/orders Authorization: <SECRET>\n",
      "2026-12-16T09:14:05Z WARN  db: retrying connection password=<SECRET>\n",
      "2026-12-16T09:14:08Z INFO  billing: charge created for card <CC>\n",
      "2026-12-16T09:14:09Z INFO  deploy: token=<SECRET> accepted\n",
    ],
    tailIntervalMs: 250,
    syncDelayMs: 150,
    tailId: "tail-4242-1765876442",
    startTail: "ok",
  };
  const config = Object.assign({}, defaults, window.__FAKE_SHELL_CONFIG__ || {});

  const state = { calls: [], listeners: new Map(), nextEventId: 1, synced: false, tails: new Map() };

  function rejectIf(setting) {
    if (typeof setting === "string" && setting.startsWith("reject:")) throw setting.slice(7);
  }

  function emit(event, payload) {
    for (const [eventId, l] of state.listeners) {
      if (l.event !== event) continue;
      const message = { event, handler: l.handler, payload };
      void eventId;
      window.__MORVELLAN_IPC__ && window.__MORVELLAN_IPC__.deliver(message);
    }
  }

  function redact(input) {
    let total = 0;
    let text = String(input);
    for (const [re, replacement] of REDACTIONS) {
      text = text.replace(re, (...m) => {
        total++;
        return replacement.replace(/\$(\d)/g, (_, n) => m[Number(n)] ?? "");
      });
    }
    return { redacted: text, total };
  }

  function listRules() {
    const rows = BUILT_IN.map(([name, priority]) => ({ name, priority, source: "built-in" }));
    if (state.synced && config.sync === "applied") {
      for (const [name, priority] of config.customRules) rows.push({ name, priority, source: "custom" });
    }
    return { rules: rows };
  }

  const commands = {
    redact: (args) => {
      if (typeof args.input !== "string") {
        throw "invalid args `input` for command `redact`: command redact missing required key input";
      }
      return redact(args.input);
    },
    rule_info: () => {
      rejectIf(config.ruleInfo);
      return state.synced && config.sync === "applied" ? config.ruleInfoAfterSync : config.ruleInfo;
    },
    list_rules: () => {
      rejectIf(config.listRules);
      if (config.listRules === "empty") return { rules: [] };
      return listRules();
    },
    sync_rules: async () => {
      // The download takes a while; other calls are answered meanwhile.
      await new Promise((resolve) => setTimeout(resolve, config.syncDelayMs));
      rejectIf(config.sync);
      if (config.sync === "applied") {
        state.synced = true;
        return config.syncAnswer;
      }
      return { applied: false, notModified: true };
    },
    start_tail: (args) => {
      rejectIf(config.startTail);
      if (typeof args.path !== "string" || args.path.trim() === "") throw "missing path";
      const id = config.tailId;
      let n = 0;
      const timer = setInterval(() => {
        const lines = config.tailLines;
        emit("stream:line", { id, line: lines[n % lines.length] });
        n++;
      }, config.tailIntervalMs);
      state.tails.set(id, timer);
      return id;
    },
    stop_tail: (args) => {
      const timer = state.tails.get(args.id);
      if (timer === undefined) return false;
      clearInterval(timer);
      state.tails.delete(args.id);
      setTimeout(() => emit("stream:ended", { id: args.id }), 0);
      return true;
    },
    "plugin:event|listen": (args) => {
      const eventId = state.nextEventId++;
      state.listeners.set(eventId, { event: args.event, handler: args.handler });
      return eventId;
    },
    "plugin:event|unlisten": (args) => {
      state.listeners.delete(args.eventId);
      return null;
    },
  };

  async function postMessage(text) {
    const { cmd, args } = JSON.parse(text);
    state.calls.push({ cmd, args });
    const run = commands[cmd];
    try {
      if (!run) throw `Command ${cmd} not found`;
      const value = await run(args || {});
      return JSON.stringify({ ok: true, value: value === undefined ? null : value });
    } catch (error) {
      return JSON.stringify({ ok: false, error: String(error) });
    }
  }

  window.__FAKE_SHELL__ = { config, state, calls: state.calls, emit };
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.ipc = { postMessage };
})();
