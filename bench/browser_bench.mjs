// Self-displaying HTML beside the cheapest page that does the same job, in
// one headless Chromium, in one run, page loads alternating: a static page
// with the text in a <pre> for the first screen (against both the first
// screen self-displaying HTML shows and its viewer ready for keys), a key
// that moves the view and the time at rest; a page with one <input> for a
// key typed into a prompt. Every figure is the median of the run, beside the peer's and
// their ratio, as a Markdown table.
//   node bench/browser_bench.mjs [BUILD_DIR] [--runs N] [--keys N] [--key-runs N] [--idle-runs N]
// With --index N,N,... it measures a site's index instead, at each number
// of documents: index.html against a plain page of the same links (load,
// first paint, the renderer's memory), and the search's readiness and a
// query (the index is made by build/selfdoc_site_index_data, of made-up
// documents, without their pages).
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const runs = option('--runs', 15);
const keyCount = option('--keys', 40);
const keyRuns = option('--key-runs', 3);
const idleRuns = option('--idle-runs', 3);
const idleSeconds = 5;
const indexAt = args.indexOf('--index');
const indexSizes = indexAt >= 0 ? args.splice(indexAt, 2)[1].split(',').map(Number) : [];
const build = resolve(args[0] || 'build');
const work = mkdtempSync(join(tmpdir(), 'selfdoc-browser-bench-'));

// ---- The pages ----

const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const writePage = (name, html) => {
  const file = join(work, name + '.html');
  writeFileSync(file, html);
  return file;
};
const prePage = (name, text) => writePage(name, '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
  '<title>The text</title><style>html{background:#0000aa;color:#fff}pre{font:16px monospace}</style></head>' +
  '<body><pre>' + escape(text) + '</pre></body></html>');
const viewerPage = (name, text) => {
  const source = join(work, name + '.txt');
  writeFileSync(source, text);
  execFileSync(join(build, 'selfdoc-make'), [source, '--html', join(work, name + '.html'), '--title', name]);
  return join(work, name + '.html');
};

const tourText = readFileSync(join(here, '..', 'examples', 'tour.txt'), 'utf8');
// Ten thousand short lines: a long document whose text is small, so that
// what the page adds to each line shows.
const longText = Array.from({ length: 10000 }, (_, i) => String(i % 100)).join('\n') + '\n';
// A first screen with blinking text (bit 7 of the colour).
const blinkText = '~9EBlinking~1F and still\n' + Array.from({ length: 99 }, (_, i) => `Line ${i + 2}`).join('\n') + '\n';

const pages = {
  tour: join(build, 'tour.html'),
  tourPre: prePage('tour-pre', tourText),
  long: viewerPage('long', longText),
  longPre: prePage('long-pre', longText),
  blink: viewerPage('blink', blinkText),
  input: writePage('input', '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>An input</title>' +
    '</head><body><input id="field" size="60" autofocus></body></html>'),
};

// ---- Measuring ----

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const spread = (xs) => { const s = [...xs].sort((a, b) => a - b); return [s[Math.floor(s.length * 0.1)], s[Math.ceil(s.length * 0.9) - 1]]; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kb = (n) => (n / 1024).toFixed(1) + ' KB';
const ms = (n) => n.toFixed(1) + ' ms';

// Installed in every page before its own script: afterPaint(f) calls f in
// the task after the current rendering step, that is once the frame being
// made (style, layout, paint) is done; a message posted from a frame's
// animation-frame callbacks or its scroll and resize events arrives there.
function instrument() {
  window.afterPaint = (f) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => f(performance.now());
    channel.port2.postMessage(null);
  };
  // The viewer ready for keys: the end of the first frame after it has
  // drawn its first screen (told by selfdoc-ready).
  window.viewerReady = new Promise((resolve) => {
    addEventListener('selfdoc-ready', () => requestAnimationFrame(() => afterPaint(resolve)), { once: true });
  });
  // The first full screen on show: the end of the first frame after the
  // screen is in the page whole: the first screen self-displaying HTML
  // carries inside its viewer element, once the parser has closed the
  // element (or, without one, the viewer's own, at viewerReady); a static
  // page's text once it is parsed.
  window.firstScreen = new Promise((resolve) => {
    const shown = () => requestAnimationFrame(() => afterPaint(resolve));
    const parsing = new MutationObserver(() => {
      const viewer = document.querySelector('selfdoc-viewer');
      if (!viewer?.nextSibling) return;
      parsing.disconnect();
      if (viewer.querySelector(':scope > .selfdoc-screen')) shown(); else window.viewerReady.then(resolve);
    });
    parsing.observe(document, { childList: true, subtree: true });
    addEventListener('DOMContentLoaded', () => {
      if (document.querySelector('selfdoc-viewer')) return;
      parsing.disconnect();
      shown();
    });
  });
}

async function openPage(file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(pathToFileURL(file).href);
  return page;
}

// Key to the frame that shows its effect, measured alike on every page:
// from the keydown's time stamp to the end of the first frame after which
// what the page shows has changed (the viewer's rows, the <pre> page's
// scroll position, the input's value). After each frame the page looks
// whether the change is there; if not, it waits for the next.
async function keyToPaint(page, keys) {
  await page.evaluate(() => {
    window.latencies = [];
    const viewer = document.querySelector('selfdoc-viewer');
    let changes = 0;
    if (viewer) {
      new MutationObserver(() => { changes++; })
        .observe(viewer.shadowRoot.querySelector('.screen'), { subtree: true, childList: true, characterData: true });
    }
    const field = document.getElementById('field');
    const shown = () => (viewer ? changes : field ? field.value : scrollY);
    addEventListener('keydown', (e) => {
      const t0 = e.timeStamp, before = shown();
      const look = () => requestAnimationFrame(() => afterPaint((now) => {
        if (shown() !== before) window.latencies.push(now - t0); else look();
      }));
      look();
    }, true);
  });
  await page.tracing.start({ path: join(work, 'trace.json'), categories: ['benchmark'] });
  for (const key of keys) {
    await page.keyboard.press(key);
    await sleep(30);
  }
  await page.tracing.stop();
  return { frames: await page.evaluate(() => window.latencies), browser: eventLatencies(join(work, 'trace.json')) };
}

// Chrome's own figure for the same keys: its EventLatency trace events,
// from the key's arrival to the frame that showed its effect presented.
function eventLatencies(traceFile) {
  const trace = JSON.parse(readFileSync(traceFile, 'utf8'));
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  const begins = new Map(), out = [];
  for (const e of events) {
    if (e.name !== 'EventLatency') continue;
    const id = `${e.pid}:${e.id2?.local ?? e.id}`;
    if (e.ph === 'b') {
      const info = e.args?.event_latency;
      if (info?.event_type === 'KEY_PRESSED' && info.display_trace_id !== undefined) begins.set(id, e.ts);
    } else if (e.ph === 'e' && begins.has(id)) {
      out.push((e.ts - begins.get(id)) / 1000);
      begins.delete(id);
    }
  }
  return out;
}

// Main-thread time at rest: Chrome's TaskDuration over idleSeconds, from a
// second after the first screen.
async function atRest(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  await sleep(1000);
  const before = await taskSeconds();
  await sleep(idleSeconds * 1000);
  const spent = (await taskSeconds()) - before;
  await cdp.detach();
  return spent * 1000;
}

const launched = puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-smooth-scrolling'] });
const browser = await launched;

const figures = new Map();
const add = (name, ...values) => {
  if (!figures.has(name)) figures.set(name, []);
  figures.get(name).push(...values);
};

if (indexSizes.length > 0) {
  await benchIndex();
  await browser.close();
  rmSync(work, { recursive: true, force: true });
  process.exit(0);
}

// The tour starts on its menu page, where only F-keys act: F2 goes to a
// page that scrolls, F5 to one where F asks for a text. Each letter typed
// is taken back by Backspace, so that the field never fills.
const downs = Array.from({ length: keyCount }, () => 'ArrowDown');
const letters = Array.from({ length: keyCount }, (_, i) => (i % 2 ? 'Backspace' : 'abcdefghijklmnopqrstuvwxyz'[i % 26]));

for (let r = 0; r < runs; r++) {
  for (const [name, file] of [['tour', pages.tour], ['tourPre', pages.tourPre], ['long', pages.long],
    ['longPre', pages.longPre]]) {
    const page = await openPage(file);
    add(`first ${name}`, await page.evaluate(() => window.firstScreen));
    if (!name.endsWith('Pre')) add(`ready ${name}`, await page.evaluate(() => window.viewerReady));
    if (name.startsWith('tour')) add(`heap ${name}`, (await page.metrics()).JSHeapUsedSize);
    if (r < keyRuns && name === 'tour') {
      await page.keyboard.press('F2');
      await sleep(100);
      const { frames, browser } = await keyToPaint(page, downs);
      add('down tour', ...frames);
      add('down tour browser', ...browser);
    } else if (r < keyRuns && name === 'tourPre') {
      const { frames, browser } = await keyToPaint(page, downs);
      add('down tourPre', ...frames);
      add('down tourPre browser', ...browser);
    }
    await page.close();
  }
  if (r < keyRuns) {
    // A prompt's field: the tour's find (F5, then F), against an <input>.
    let page = await openPage(pages.tour);
    await page.evaluate(() => window.viewerReady);
    await page.keyboard.press('F5');
    await sleep(100);
    await page.keyboard.press('f');
    await page.keyboard.press('Home');
    await sleep(100);
    let { frames, browser } = await keyToPaint(page, letters);
    add('type tour', ...frames);
    add('type tour browser', ...browser);
    await page.close();
    page = await openPage(pages.input);
    await page.evaluate(() => window.firstScreen);
    await page.focus('#field');
    ({ frames, browser } = await keyToPaint(page, letters));
    add('type input', ...frames);
    add('type input browser', ...browser);
    await page.close();
  }
  if (r < idleRuns) {
    for (const name of ['tour', 'blink', 'tourPre']) {
      const page = await openPage(pages[name]);
      await page.evaluate((pre) => (pre ? window.firstScreen : window.viewerReady), name === 'tourPre');
      add(`idle ${name}`, await atRest(page));
      await page.close();
    }
  }
}
await browser.close();

// ---- A site's index, against a plain page of its links ----

// The resident memory of the browser's renderers (the page's is the one
// open), read from /proc: every process below the browser's.
function rendererMemory() {
  const parent = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const root = browser.process().pid;
  const below = (pid) => { for (let p = parent.get(pid); p; p = parent.get(p)) if (p === root) return true; return false; };
  let most = 0;
  for (const pid of parent.keys()) {
    if (!below(pid)) continue;
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      most = Math.max(most, rss ? Number(rss[1]) * 1024 : 0);
    } catch { /* gone */ }
  }
  return most;
}

async function loadFigures(file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  // When the search box is shown: the search ready.
  await page.evaluateOnNewDocument(() => new MutationObserver((_, o) => {
    if (document.getElementById('find')?.hidden === false) { window.searchReady = performance.now(); o.disconnect(); }
  }).observe(document, { subtree: true, childList: true, attributes: true }));
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
  await sleep(300);  // the paint entries, and the memory settled
  const times = await page.evaluate(() => ({
    load: performance.getEntriesByType('navigation')[0].loadEventEnd,
    paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
  }));
  return { page, ...times, memory: rendererMemory() };
}

async function benchIndex() {
  const out = [];
  for (const n of indexSizes) {
    const site = join(work, `index-${n}`);
    execFileSync(join(build, 'selfdoc_site_index_data'), [site, String(n)], { env: { ...process.env, SELFDOC_WEB_DIR: join(build, 'web') } });
    // The plain page: each document's title as a link to its page.
    const titles = [];
    for (let c = 1; ; c++) {
      const chunk = join(site, 'index', `documents-${c}.js`);
      let text;
      try { text = readFileSync(chunk, 'utf8'); } catch { break; }
      titles.push(...JSON.parse(text.slice(text.indexOf('['), text.lastIndexOf(']') + 1)));
    }
    const plain = writePage(`plain-${n}`, '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Documents</title>' +
      '</head><body><h1>Documents</h1><ul>\n' + titles.map(([page, title]) => `<li><a href="index-${n}/${page}">${escape(title)}</a></li>\n`).join('') +
      '</ul></body></html>');
    for (let r = 0; r < runs; r++) {
      for (const [name, file] of [['index', join(site, 'index.html')], ['plain', plain]]) {
        const f = await loadFigures(file);
        add(`${n} load ${name}`, f.load);
        add(`${n} paint ${name}`, f.paint);
        add(`${n} memory ${name}`, f.memory);
        if (name === 'index') {
          await f.page.waitForSelector('#find:not([hidden])');
          add(`${n} ready`, await f.page.evaluate(() => window.searchReady));
          // A word of the common ones, then a prefix of one letter.
          for (const [what, typed] of [['word', 'abba'], ['prefix', 'b']]) {
            add(`${n} ${what}`, await f.page.evaluate((typed) => new Promise((resolve) => {
              const results = document.getElementById('results'), input = document.getElementById('search');
              const t0 = performance.now();
              new MutationObserver((_, o) => {
                if (results.dataset.query === typed) { o.disconnect(); resolve(performance.now() - t0); }
              }).observe(results, { attributes: true });
              input.value = typed;
              input.dispatchEvent(new Event('input'));
            }), typed));
          }
        }
        await f.page.close();
      }
    }
    const size = (f) => readFileSync(f).length;
    const indexBytes = size(join(site, 'index.html')), plainBytes = size(plain);
    const row = (label, a, b, fmt = ms) => `| ${label} | ${fmt(median(figures.get(a)))} | ${fmt(median(figures.get(b)))} | ` +
      `${(median(figures.get(a)) / median(figures.get(b))).toFixed(2)} |`;
    const mb = (x) => (x / 1048576).toFixed(1) + ' MB';
    out.push(`${n.toLocaleString('en')} documents, ${runs} loads of each page, alternating`, '',
      '| | index.html | plain list of the links | ratio |', '|---|---|---|---|',
      row('load (the load event)', `${n} load index`, `${n} load plain`),
      row('first paint', `${n} paint index`, `${n} paint plain`),
      row('renderer memory', `${n} memory index`, `${n} memory plain`, mb),
      `| page weight | ${mb(indexBytes)} | ${mb(plainBytes)} | ${(indexBytes / plainBytes).toFixed(2)} |`,
      `| search ready (from the navigation's start) | ${ms(median(figures.get(`${n} ready`)))} | | |`,
      `| a word's results (one shard) | ${ms(median(figures.get(`${n} word`)))} | | |`,
      `| a one-letter prefix's results | ${ms(median(figures.get(`${n} prefix`)))} | | |`,
      `| search-index.js | ${kb(size(join(site, 'search-index.js')))}, ${readdirSync(join(site, 'index')).filter((f) => f.startsWith('words-')).length} shards | | |`, '');
  }
  console.log(out.join('\n'));
}

// ---- The report ----

// The text a page carries as HTML, and the page less it and its image.
const parts = (file) => {
  const html = readFileSync(file, 'utf8');
  const dataUrl = /src="(data:[^"]*)"/.exec(html)[1];
  const textHtml = /<pre class="selfdoc-text">[\s\S]*?<\/pre>/.exec(html)[0];
  // The first screen it carries: its markup, and the style of its colours.
  const screen = /<div slot="screen"[\s\S]*?(?=<\/selfdoc-viewer>)/.exec(html)?.[0] ?? '';
  const screenStyle = /\.selfdoc-screen>div\{.*/.exec(html)?.[0] ?? '';
  return { whole: Buffer.byteLength(html), text: Buffer.byteLength(textHtml),
    screen: Buffer.byteLength(screen) + Buffer.byteLength(screenStyle),
    rest: Buffer.byteLength(html) - Buffer.byteLength(dataUrl) - Buffer.byteLength(textHtml) };
};
const tour = parts(pages.tour), long = parts(pages.long);
const script = readFileSync(join(build, 'web', 'selfdoc-viewer.js'));
const size = (file) => readFileSync(file).length;

const row = (label, viewer, peer, fmt = ms) => {
  const v = figures.get(viewer), p = figures.get(peer);
  if (!v?.length || !p?.length) return `| ${label} | - | - | |`;
  return `| ${label} | ${fmt(median(v))} | ${fmt(median(p))} | ${(median(v) / median(p)).toFixed(2)} |`;
};
const lines = [
  `${runs} loads of each page, alternating; keys: ${figures.get('down tour')?.length ?? 0} Down and ` +
    `${figures.get('type tour')?.length ?? 0} typed on the viewer; ${idleRuns} rests of ${idleSeconds} s each`,
  // Chrome presents an EventLatency only for a key whose frame it can tie
  // to it: how many of the keys' figures it gave.
  `EventLatency events for the keys: Down ${figures.get('down tour browser')?.length ?? 0} on the viewer, ` +
    `${figures.get('down tourPre browser')?.length ?? 0} on <pre>; typed ` +
    `${figures.get('type tour browser')?.length ?? 0} on the viewer, ${figures.get('type input browser')?.length ?? 0} on <input>`,
  '',
  '| | self-displaying HTML | peer | ratio |',
  '|---|---|---|---|',
  row('first full screen on show, the tour, against `<pre>`', 'first tour', 'first tourPre'),
  row('the viewer ready for keys, the tour, against `<pre>`\'s first screen', 'ready tour', 'first tourPre'),
  row('first full screen on show, 10,000 short lines, against `<pre>`', 'first long', 'first longPre'),
  row('the viewer ready for keys, 10,000 short lines, against `<pre>`\'s first screen', 'ready long', 'first longPre'),
  `| page weight, 10,000 short lines, against \`<pre>\` | ${kb(long.whole)} | ${kb(size(pages.longPre))} | ` +
    `${(long.whole / size(pages.longPre)).toFixed(2)} |`,
  `| its text as HTML, against the text | ${kb(long.text)} | ${kb(Buffer.byteLength(longText))} | ` +
    `${(long.text / Buffer.byteLength(longText)).toFixed(2)} |`,
  row('key (Down) to the frame that shows it, against `<pre>` scrolled', 'down tour', 'down tourPre'),
  row('the same, Chrome\'s EventLatency', 'down tour browser', 'down tourPre browser'),
  row('key typed into a prompt to its frame, against `<input>`', 'type tour', 'type input'),
  row('the same, Chrome\'s EventLatency', 'type tour browser', 'type input browser'),
  row(`main-thread time at rest per ${idleSeconds} s, the tour, against \`<pre>\``, 'idle tour', 'idle tourPre'),
  row(`the same, blinking text on the screen`, 'idle blink', 'idle tourPre'),
  row('JS heap, the tour, against `<pre>`', 'heap tour', 'heap tourPre', (n) => kb(n)),
  `| page weight without the document | ${kb(tour.rest)} (script ${kb(gzipSync(script).length)} gzipped) | ` +
    `${kb(size(pages.tourPre) - Buffer.byteLength(escape(tourText)))} | |`,
  `| of it the first screen as HTML, the tour | ${kb(tour.screen)} | | |`,
  '',
  '| spread (10-90 %) | self-displaying HTML | peer |',
  '|---|---|---|',
];
for (const [label, viewer, peer] of [['first full screen, the tour', 'first tour', 'first tourPre'],
  ['viewer ready, the tour', 'ready tour', 'first tourPre'],
  ['first full screen, 10,000 lines', 'first long', 'first longPre'],
  ['viewer ready, 10,000 lines', 'ready long', 'first longPre'], ['key (Down)', 'down tour', 'down tourPre'],
  ['key typed', 'type tour', 'type input'], ['at rest, the tour', 'idle tour', 'idle tourPre'],
  ['at rest, blinking', 'idle blink', 'idle tourPre']]) {
  if (!figures.get(viewer)?.length || !figures.get(peer)?.length) continue;
  const [vl, vh] = spread(figures.get(viewer)), [pl, ph] = spread(figures.get(peer));
  lines.push(`| ${label} | ${ms(vl)}-${ms(vh)} | ${ms(pl)}-${ms(ph)} |`);
}
lines.push('', 'the viewer also holds a fixed 2 MiB of WebAssembly memory per element');
console.log(lines.join('\n'));
rmSync(work, { recursive: true, force: true });
