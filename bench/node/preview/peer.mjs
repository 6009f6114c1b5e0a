// The peer of learn_preview_bench: the same preview document built with
// parse5. Loads the documents named on the command line, then answers each
// stdin line "NAME" with the nanoseconds one build of that document took,
// and "write NAME PATH" by writing the built document to PATH. Every size is
// warmed up first.
import { parse, serialize, defaultTreeAdapter as tree, html } from 'parse5';
import { readFileSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';

const policy = "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'; " +
  "connect-src 'none'; font-src data:; form-action 'none'; object-src 'none'; base-uri 'none'";
const NS = html.NS.HTML;

function child(parent, name) {
  return parent.childNodes.find(n => n.nodeName === name);
}

function build({ html: source, css, js }) {
  const doc = parse(source);
  const root = child(doc, 'html');
  let head = root && child(root, 'head');
  if (!head) {
    head = tree.createElement('head', NS, []);
    if (root) tree.insertBefore(root, head, root.childNodes[0]);
  }
  let body = root && child(root, 'body');
  if (!body) {
    body = tree.createElement('body', NS, []);
    if (root && !child(root, 'frameset')) tree.appendChild(root, body);
  }
  const csp = tree.createElement('meta', NS, [
    { name: 'http-equiv', value: 'Content-Security-Policy' }, { name: 'content', value: policy }]);
  if (head.childNodes.length) tree.insertBefore(head, csp, head.childNodes[0]);
  else tree.appendChild(head, csp);
  tree.appendChild(head, tree.createElement('meta', NS, [
    { name: 'name', value: 'viewport' }, { name: 'content', value: 'width=device-width,initial-scale=1' }]));
  const style = tree.createElement('style', NS, []);
  tree.insertText(style, css.replace(/<\/style/gi, '<\\/style'));
  tree.appendChild(head, style);
  const script = tree.createElement('script', NS, []);
  tree.insertText(script, js.replace(/<\/script/gi, '<\\/script'));
  tree.appendChild(body, script);
  return '<!doctype html>\n' + serialize(doc);
}

const documents = new Map();
for (const arg of process.argv.slice(2)) {
  const [name, prefix] = arg.split('=');
  documents.set(name, {
    html: readFileSync(prefix + '.html', 'utf8'),
    css: readFileSync(prefix + '.css', 'utf8'),
    js: readFileSync(prefix + '.js', 'utf8'),
  });
}

// Let the JIT settle on every size before anything is timed.
for (const files of documents.values()) {
  const until = Date.now() + 1500;
  for (let i = 0; i < 20 || Date.now() < until; ++i) build(files);
}

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, name, path] = line.split(' ');
  if (command === 'write') {
    writeFileSync(path, build(documents.get(name)));
    process.stdout.write('ok\n');
    continue;
  }
  const files = documents.get(command);
  const start = process.hrtime.bigint();
  const out = build(files);
  const elapsed = process.hrtime.bigint() - start;
  if (out.length === 0) throw new Error('empty document');
  process.stdout.write(elapsed + '\n');
}
