// Peer of the lesson check on V8's regular expressions: the same algorithm,
// written as one would on node. Usage: node checker.js INPUT.json
// INPUT is an array of {name, lesson: {mode, validation}, files: {html, css, js}}.
'use strict';
const fs = require('fs');

const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param',
  'source', 'track', 'wbr']);

function evaluateLesson(lesson, files) {
  const stripped = {
    html: files.html.replace(/<!--.*?-->/gs, ''),
    css: files.css.replace(/\/\*.*?\*\//gs, ''),
    js: files.js.replace(/\/\*.*?\*\//gs, '').replace(/^\s*\/\/.*$/gm, ''),
  };
  const lines = [];
  for (const rule of lesson.validation) {
    const label = rule.label !== undefined ? rule.label : 'Zkontrolovat zadání';
    const text = Object.prototype.hasOwnProperty.call(stripped, rule.source) ? stripped[rule.source] : '';
    const pattern = rule.pattern !== undefined ? rule.pattern : '(?!)';
    try {
      lines.push((new RegExp(pattern, 'is').test(text) ? '✓ ' : '✕ ') + label);
    } catch (e) {
      lines.push('✕ Neplatné pravidlo kontroly: ' + label);
    }
  }
  if (lesson.mode === 'HTML') {
    const re = /<(\/?)([A-Za-z][\w:-]*)\b[^>]*>/gs;
    const stack = [];
    let bad = false, m;
    while ((m = re.exec(stripped.html)) !== null) {
      const name = m[2].toLowerCase();
      if (VOID.has(name) || m[0].endsWith('/>')) continue;
      if (m[1] !== '/') stack.push(name);
      else if (stack.length > 0 && stack[stack.length - 1] === name) stack.pop();
      else { bad = true; break; }
    }
    if (bad || stack.length > 0) lines.push('✕ Zkontroluj uzavírání HTML značek');
  }
  if (lines.length === 0) lines.push('✕ Toto zadání zatím nemá pravidlo kontroly.');
  return lines;
}

// Rounds on request, so the benchmark can alternate them with its own.
// Each line read is {"name", "runs", "pauseMs"}: that case evaluated `runs`
// times, each after an idle pause of pauseMs (0: none); the answer is one
// line {"name", "ns": mean nanoseconds per evaluation, "lines"}. A line
// {"check": {lesson, files}} is one check as a worker process would get it,
// answered with {"lines"}. An empty line or the end of the input ends the
// peer.
const cases = new Map(JSON.parse(fs.readFileSync(process.argv[2], 'utf8')).map((c) => [c.name, c]));
const sleeper = new Int32Array(new SharedArrayBuffer(4));
const idle = (ms) => Atomics.wait(sleeper, 0, 0, ms);

function round(request) {
  const c = cases.get(request.name);
  let lines = [];
  let total = 0;
  for (let i = 0; i < request.runs; ++i) {
    if (request.pauseMs > 0) idle(request.pauseMs);
    const start = process.hrtime.bigint();
    lines = evaluateLesson(c.lesson, c.files);
    total += Number(process.hrtime.bigint() - start);
  }
  return { name: c.name, ns: total / Math.max(1, request.runs), lines };
}

let pending = '';
const chunk = Buffer.alloc(65536);
for (;;) {
  let newline = pending.indexOf('\n');
  while (newline < 0) {
    let read = 0;
    try { read = fs.readSync(0, chunk, 0, chunk.length, null); } catch (e) { if (e.code === 'EAGAIN') continue; throw e; }
    if (read === 0) process.exit(0);
    pending += chunk.toString('utf8', 0, read);
    newline = pending.indexOf('\n');
  }
  const line = pending.slice(0, newline).trim();
  pending = pending.slice(newline + 1);
  if (line === '') process.exit(0);
  const request = JSON.parse(line);
  const answer = request.check ? { lines: evaluateLesson(request.check.lesson, request.check.files) } : round(request);
  fs.writeSync(1, JSON.stringify(answer) + '\n');
}
