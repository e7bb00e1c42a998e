// The end-to-end scenario, run in the window after the page has loaded. It talks the bridge
// protocol itself (so it works with any page), drives the real back end and reports back through
// the test build's e2e:report command.
(function () {
  const TAIL_PATH = __TAIL_PATH__;
  const MODE = __MODE__;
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
  const pageDeliveries = [];
  function hook() {
    const ipc = window.__MORVELLAN_IPC__ || (window.__MORVELLAN_IPC__ = { deliver() {} });
    const original = ipc.deliver.bind(ipc);
    ipc.deliver = (msg) => {
      const waiter = waiters.get(msg.handler);
      if (waiter) {
        waiters.delete(msg.handler);
        waiter(msg);
      } else {
        pageDeliveries.push(msg);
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


  // Page driving, as a person would: the views' own fields and buttons.
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Polls until `probe` answers something truthy; the deadline is only there to end a stuck run.
  async function waitFor(what, probe, ms = 30000) {
    const deadline = Date.now() + ms;
    for (;;) {
      const value = await probe();
      if (value) return value;
      if (Date.now() > deadline) throw new Error('gave up waiting for ' + what);
      await sleep(100);
    }
  }
  function buttonNamed(text) {
    return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text) || null;
  }
  async function press(text) {
    const button = await waitFor('the button "' + text + '"', () => {
      const b = buttonNamed(text);
      return b && !b.disabled && b;
    });
    button.click();
  }
  async function showTab(label, route) {
    const tab = await waitFor('the tab ' + label, () =>
      [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === label),
    );
    tab.click();
    await waitFor('the route ' + route, () => location.hash === '#' + route);
  }
  const testId = (id) => (document.querySelector('[data-testid="' + id + '"]') || {}).textContent || '';
  // Tells the test script to act (a screenshot, a new pack) and waits until it has.
  // `at`, an element, gives the step the window point at its centre (a click there, typing).
  async function step(name, at) {
    // Let the last change reach the screen: two frames, then a moment for the window to show them.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await sleep(500);
    const args = { name };
    if (at) {
      const box = at.getBoundingClientRect();
      args.x = Math.round(box.left + box.width / 2);
      args.y = Math.round(box.top + box.height / 2);
    }
    await invoke('e2e:step', args);
    await waitFor('the test script to finish step ' + name, () => invoke('e2e:proceed', { name }), 60000);
  }
  async function newDownload(name) {
    return waitFor('the download ' + name, async () => {
      const files = await invoke('e2e:downloads');
      return files.find((f) => f.name === name);
    });
  }

  // Save as… in the paste view: the redacted output becomes a file in the downloads folder, next
  // to the redacted.txt the test left there, which stays as it was.
  async function saveAs() {
    const result = { before: await invoke('e2e:downloads') };
    result.total = await waitFor('the redaction count', () =>
      [...document.querySelectorAll('p,div,span')].map((e) => e.textContent.trim()).find((t) => /^Redactions: total \d+$/.test(t)),
    );
    result.output = document.querySelectorAll('textarea')[1].value;
    await press('Save as…');
    result.saved = await newDownload('redacted (1).txt');
    result.after = await invoke('e2e:downloads');
    return result;
  }

  // A file dragged from another application (the test's drag source) with the mouse: dropped on
  // the header, which takes no drops, it changes nothing; dropped on the input field, its text
  // becomes the input. The page stays where it is. Then the input field's right-click menu.
  async function dropFile() {
    const result = {};
    await press('Clear');
    const input = await waitFor('the input field', () => document.querySelector('#paste-input'));
    await waitFor('an empty input', () => input.value === '');
    await step('drop-outside', document.querySelector('h1'));
    result.inputAfterOutside = input.value;
    result.locationAfterOutside = location.href;
    await step('drop', input);
    result.input = await waitFor('the dropped text', () => input.value);
    result.location = location.href;
    await step('dropped');
    await step('context-menu', input);
    result.locationAfterMenu = location.href;
    return result;
  }

  // Types a text into the paste view's input, presses Process and answers the output.
  async function redactInPage(text) {
    const input = await waitFor('the input field', () => document.querySelector('#paste-input'));
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await press('Process');
    return waitFor('the redacted output', () => (document.querySelector('#paste-output') || {}).value);
  }

  // Downloads the page did not name safely, or opened as a new window, stay inside the downloads
  // folder: a name with a path in it, and a blob: link with target _blank.
  async function hostileDownloads() {
    const result = {};
    const before = (await invoke('e2e:downloads')).length;
    const link = (attributes, text) => {
      const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      const a = Object.assign(document.createElement('a'), { href: url, textContent: 'link', ...attributes });
      document.body.append(a);
      return a;
    };
    const saved = (text) => async () => {
      const files = await invoke('e2e:downloads');
      return files.length > before && files.some((f) => f.text === text) && files;
    };
    const named = link({ download: '../../escape.txt' }, 'hostile name');
    named.click();
    named.remove();
    await waitFor('the download with a path in its name', saved('hostile name'));
    // A script's click opens no window, so the test script clicks this one with the mouse: the
    // link covers the whole window.
    const opener = link({ target: '_blank' }, 'opened as a new window');
    opener.style.cssText = 'position:fixed;inset:0;z-index:99999;background:transparent';
    await step('click', opener);
    result.files = await waitFor('the download of a blob: link with target _blank', saved('opened as a new window'));
    opener.remove();
    result.escaped = await invoke('e2e:escaped', { name: 'escape.txt' });
    result.location = location.href;
    return result;
  }

  // The Streams view follows the file through its own path field and Start button.
  async function streams() {
    const result = {};
    await showTab('Streams', '/streams');
    const path = await waitFor('the path field', () => document.querySelector('input[placeholder^="Enter file path"]'));
    const area = () => document.querySelector('textarea').value;
    // Typed with the keyboard into the field, after a mouse click on it.
    await step('type-path', path);
    await waitFor('the typed path', () => path.value === TAIL_PATH);
    await press('Start');
    await waitFor('the Stop button', () => buttonNamed('Stop'));
    // The worker follows the file from its end once it has opened it: append until a line shows.
    await waitFor('the first followed line', async () => {
      await invoke('e2e:append', { line: 'first password=swordfish contact bob@example.org' });
      await sleep(200);
      return area().includes('first ');
    });
    const lines = [
      'second token ghp_abcdefghijklmnopqrstuvwxyz0123456789 at carol@example.net',
      'third aws_secret_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY',
    ];
    for (const line of lines) await invoke('e2e:append', { line });
    await waitFor('the appended lines', () => area().includes('second ') && area().includes('third '));

    // Paused: the line still arrives from the back end, and the view drops it.
    await press('Pause');
    await waitFor('the Resume button', () => buttonNamed('Resume'));
    const seen = pageDeliveries.length;
    await invoke('e2e:append', { line: 'while-paused password=hunter3' });
    await waitFor('the paused line to reach the page', () =>
      pageDeliveries.slice(seen).some((m) => m.event === 'stream:line' && String(m.payload.line).includes('while-paused')),
    );
    result.shownWhilePaused = area().includes('while-paused');
    await press('Resume');
    await invoke('e2e:append', { line: 'after-resume password=hunter4 ip 10.1.2.3' });
    await waitFor('the line after resuming', () => area().includes('after-resume'));
    result.text = area();
    result.counters = testId('stream-counters') || [...document.querySelectorAll('span,div')].map((e) => e.textContent).find((t) => /^Lines: \d+ • Redactions: \d+$/.test(t.trim()));
    await step('streams');

    await press('Export last 0.5 MB');
    result.exported = await newDownload('stream-redacted.txt');

    const ended = pageDeliveries.length;
    await press('Stop');
    await waitFor('the Start button after Stop', () => buttonNamed('Start'));
    result.ended = await waitFor('stream:ended', () =>
      pageDeliveries.slice(ended).find((m) => m.event === 'stream:ended'),
    );
    result.textAfterStop = area();
    return result;
  }

  // The Rules view lists the active rules with their source badges.
  async function rules(expected) {
    await showTab('Rules', '/rules');
    const rows = await waitFor(expected + ' rules in the table', () => {
      const body = [...document.querySelectorAll('table tbody tr')];
      return body.length === expected && body;
    });
    // Online, show where the pack's rules stand among the built-in ones.
    const firstCustom = rows.find((r) => r.cells[3].textContent.trim() === 'custom');
    if (firstCustom) firstCustom.scrollIntoView({ block: 'center' });
    await step(MODE === 'offline' ? 'rules' : 'rules-online');
    return {
      rows: rows.length,
      names: rows.map((r) => r.cells[1].textContent.trim()),
      sources: rows.map((r) => r.cells[3].textContent.trim()),
    };
  }

  const TICKET = 'ticket TKT-123456-ABCD for the release';

  // Online: the page syncs with the local rule-pack service at start, and the pack's rule redacts.
  async function onlineScenario() {
    const report = {};
    hook();
    report.firstFooter = await waitFor('the first pack in the footer', () =>
      testId('rule-counts') === 'Rules loaded: 32 (custom: 1)' && testId('rule-counts'),
    );
    report.firstMode = testId('network-mode');
    report.etag = localStorage.getItem('rulesEtag');
    report.ticket = await redactInPage(TICKET);
    await step('online');
    report.location = location.href;
    return report;
  }

  // The application started again with the same data: the page sends the ETag it stored, and the
  // pack is in force again. The test script then serves a second pack, and going offline and
  // online again brings it in.
  async function restartScenario() {
    const report = {};
    hook();
    report.storedEtag = localStorage.getItem('rulesEtag');
    report.restartFooter = await waitFor('the pack in the footer after the restart', () =>
      testId('rule-counts') === 'Rules loaded: 32 (custom: 1)' && testId('rule-counts'),
    );
    report.restartMode = testId('network-mode');
    report.ticket = await redactInPage(TICKET);
    await step('online-restart');
    await step('repack');
    const offlineButton = document.querySelector('button[title^="Hard offline mode"]');
    offlineButton.click();
    await waitFor('offline mode', () => testId('network-mode') === '• Offline mode');
    offlineButton.click();
    report.secondFooter = await waitFor('the second pack in the footer', () =>
      testId('rule-counts') === 'Rules loaded: 33 (custom: 2)' && testId('rule-counts'),
    );
    report.secondMode = testId('network-mode');
    report.secondEtag = localStorage.getItem('rulesEtag');
    // The rest in the dark theme, so the screenshots show both.
    document.querySelector('button[role="switch"]').click();
    report.dark = await waitFor('the dark theme', () => document.documentElement.classList.contains('dark'));
    await step('online-repacked');
    report.rules = await rules(33);
    report.location = location.href;
    return report;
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
    report.save = await saveAs();
    report.drop = await dropFile();
    report.hostile = await hostileDownloads();
    report.streams = await streams();
    report.rules = await rules(31);
    report.appName = await invoke('plugin:app|name');
    report.title = document.title;
    report.location = location.href;
    return report;
  }

  function start() {
    (MODE === 'online' ? onlineScenario() : MODE === 'restart' ? restartScenario() : scenario()).then(
      (report) => invoke('e2e:report', report),
      (error) =>
        invoke('e2e:report', {
          error: String(error),
          shown: document.body.innerText.slice(0, 4000),
          fields: [...document.querySelectorAll('textarea,input')].map((e) => e.value.slice(0, 4000)),
          deliveries: pageDeliveries.slice(-20),
        }),
    );
  }
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
})();
