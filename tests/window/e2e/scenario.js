// The end-to-end scenario, run in the window after the page has loaded. It talks the bridge
// protocol itself (so it works with any page), drives the real back end and reports back through
// the test build's e2e:report command.
(function () {
  const TAIL_PATH = __TAIL_PATH__;
  const LINE_HANDLER = 900001;
  const ENDED_HANDLER = 900002;

  function post(message) {
    return window.webkit.messageHandlers.ipc.postMessage(message);
  }
  async function call(cmd, args) {
    return JSON.parse(await post(JSON.stringify({ cmd, args: args || {} })));
  }
  async function invoke(cmd, args) {
    const answer = await call(cmd, args);
    if (answer.ok) return answer.value;
    throw answer.error;
  }
  function within(promise, ms) {
    return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(null), ms))]);
  }

  // Deliveries for our handler numbers come to us; the page's own go on to the page.
  const waiters = new Map();
  function hook() {
    const ipc = window.__MORVELLAN_IPC__ || (window.__MORVELLAN_IPC__ = { deliver() {} });
    const original = ipc.deliver.bind(ipc);
    ipc.deliver = (msg) => {
      const waiter = waiters.get(msg.handler);
      if (waiter) {
        waiters.delete(msg.handler);
        waiter(msg);
      } else {
        original(msg);
      }
    };
  }
  function next(handler) {
    return new Promise((resolve) => waiters.set(handler, resolve));
  }

  // Fills the page's input and presses its Process button, as a person would, so the screenshot
  // shows a redaction made through the page itself.
  async function drivePage() {
    const input = document.querySelector('textarea');
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Process');
    if (!input || !button) return 'no Process form';
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    setValue.call(input, 'password=hunter2\nmail alice@example.com\ntoken ghp_abcdefghijklmnopqrstuvwxyz0123456789');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 200));
    button.click();
    await new Promise((resolve) => setTimeout(resolve, 800));
    return document.body.innerText.includes('<SECRET>') ? 'redacted' : 'no redaction shown';
  }

  async function scenario() {
    const report = {};
    hook();
    report.redact = await invoke('redact', { input: 'password=hunter2 and mail alice@example.com' });
    report.ruleInfo = await invoke('rule_info');
    report.lineListener = await invoke('plugin:event|listen', { event: 'stream:line', handler: LINE_HANDLER });
    report.endedListener = await invoke('plugin:event|listen', { event: 'stream:ended', handler: ENDED_HANDLER });

    const firstLine = next(LINE_HANDLER);
    report.streamId = await invoke('start_tail', { path: TAIL_PATH });
    // The worker follows the file from its end once it has opened it: append until a line comes.
    let line = null;
    for (let i = 0; i < 50 && !line; i++) {
      await invoke('e2e:append', { line: 'password=swordfish contact bob@example.org' });
      line = await within(firstLine, 200);
    }
    report.line = line && line.payload;

    const ended = next(ENDED_HANDLER);
    report.stopped = await invoke('stop_tail', { id: report.streamId });
    const endedMsg = await within(ended, 5000);
    report.ended = endedMsg && endedMsg.payload;
    report.unlisten = await invoke('plugin:event|unlisten', { event: 'stream:line', eventId: report.lineListener });

    report.refusals = {
      writeFile: (await call('plugin:fs|write_file', { path: '/tmp/morvellan-e2e', data: [1, 2, 3] })).error,
      readFile: (await call('plugin:fs|read_file', { path: '/etc/hostname' })).error,
      spawn: (await call('plugin:shell|spawn', { program: 'sh', args: ['-c', 'true'] })).error,
      ftp: (await call('plugin:opener|open_url', { url: 'ftp://example.com/' })).error,
      shellOpen: (await call('plugin:shell|open', { path: 'file:///etc/passwd' })).error,
      unknownCommand: (await call('Redact', { input: 'x' })).error,
      unknownPlugin: (await call('plugin:nope|nothing', {})).error,
      menu: (await call('plugin:menu|new', {})).error,
      malformed: JSON.parse(await post('{"cmd": ')).error,
      notText: JSON.parse(await post(42)).error,
      hugeLength: (await call('plugin:fs|exists', { path: 'x'.repeat(8 << 20) })).error.length,
    };
    // The page scripts replace alert and confirm; a frame may not show a page of another origin.
    report.pageScripts = {
      alert: !/\[native code\]/.test(String(window.alert)),
      confirm: !/\[native code\]/.test(String(window.confirm)),
    };
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = 'data:text/html,<p>elsewhere</p>';
    document.body.append(frame);
    await new Promise((resolve) => setTimeout(resolve, 500));
    try {
      report.foreignFrame = frame.contentWindow.location.href;
    } catch (_) {
      report.foreignFrame = 'navigated away';
    }
    frame.remove();

    report.page = await drivePage();
    report.appName = await invoke('plugin:app|name');
    report.title = document.title;
    report.location = location.href;
    return report;
  }

  function start() {
    scenario().then(
      (report) => invoke('e2e:report', report),
      (error) => invoke('e2e:report', { error: String(error) }),
    );
  }
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
})();
