// Peer of the lesson check on V8's regular expressions: the same algorithm,
// written as one would on node. Usage: node checker.js INPUT.json ITERATIONS
// INPUT is an array of {name, lesson: {mode, validation}, files: {html, css, js}}.
// Prints one JSON object per case: {name, nsPerIteration, bestNs, lines}.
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

// Load on the machine comes and goes: besides the mean, the fastest batch
// (batch = `batch` evaluations) is reported, as the benchmark does for ours.
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const iterations = Number(process.argv[3] || 20);
for (const c of cases) {
  let lines = evaluateLesson(c.lesson, c.files);
  const runs = Math.max(3, Math.ceil(iterations * (c.weight || 1)));
  const batch = c.batch || 1;
  // Warm-up as long as the measured part, so the optimising compiler has run.
  for (let i = 0; i < runs; ++i) lines = evaluateLesson(c.lesson, c.files);
  let best = Infinity, total = 0;
  for (let done = 0; done < runs; done += batch) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < batch; ++i) lines = evaluateLesson(c.lesson, c.files);
    const ns = Number(process.hrtime.bigint() - start);
    total += ns;
    best = Math.min(best, ns / batch);
  }
  const measured = Math.ceil(runs / batch) * batch;
  process.stdout.write(JSON.stringify({ name: c.name, nsPerIteration: total / measured, bestNs: best, lines }) + '\n');
}
