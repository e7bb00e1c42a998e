// A minimal page for the window shell: calls the commands and listens to the tail events over
// the bridge protocol, until the real page is built.

const handlers = new Map();
let nextHandler = 1;

window.__MORVELLAN_IPC__ = {
  deliver(msg) {
    const handler = handlers.get(msg.handler);
    if (handler) handler({ event: msg.event, payload: msg.payload });
  },
};

async function invoke(cmd, args = {}) {
  const text = await window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd, args }));
  const answer = JSON.parse(text);
  if (answer.ok) return answer.value;
  throw answer.error;
}

async function listen(event, fn) {
  const handler = nextHandler++;
  handlers.set(handler, fn);
  const eventId = await invoke('plugin:event|listen', { event, handler });
  return async () => {
    handlers.delete(handler);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}

function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, attrs);
  node.append(...children);
  return node;
}

const sample = 'password=hunter2\nmail alice@example.com about ghp_abcdefghijklmnopqrstuvwxyz0123456789';
const input = el('textarea', { id: 'input', rows: 4, value: sample });
const output = el('pre', { id: 'output' });
const total = el('p', { id: 'total' });
const rules = el('footer', { id: 'rules' }, 'Rules: …');
const path = el('input', { id: 'tail-path', placeholder: '/path/to/file.log' });
const lines = el('ul', { id: 'lines' });
const status = el('p', { id: 'status' });

async function redact() {
  try {
    const result = await invoke('redact', { input: input.value });
    output.textContent = result.redacted;
    total.textContent = 'Redactions: total ' + result.total;
  } catch (error) {
    output.textContent = 'error: ' + error;
  }
}

async function refreshRules() {
  try {
    const info = await invoke('rule_info');
    rules.textContent = `Rules: total ${info.total} (custom ${info.custom})`;
  } catch (error) {
    rules.textContent = 'Rules: error ' + error;
  }
}

async function startTail() {
  try {
    const id = await invoke('start_tail', { path: path.value });
    status.textContent = 'following ' + id;
  } catch (error) {
    status.textContent = 'error: ' + error;
  }
}

document.getElementById('root').append(
  el('header', {}, el('h1', {}, 'morvellan-client'), el('span', { className: 'badge' }, 'minimal page')),
  el('section', {}, el('h2', {}, 'Paste & Redact'), input, el('button', { id: 'process', onclick: redact }, 'Process'), output, total),
  el('section', {}, el('h2', {}, 'Streams'), path, el('button', { id: 'start', onclick: startTail }, 'Start'), status, lines),
  rules,
);

listen('stream:line', ({ payload }) => {
  lines.append(el('li', {}, el('code', {}, payload.id), ' ', payload.line));
});
refreshRules();
redact();
