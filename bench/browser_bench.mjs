// The tour as self-displaying HTML beside the cheapest page that shows the
// same text (a static page with the text in a <pre>), in one headless
// Chromium, in one run: time to the first full screen, page weight without
// the document, key to painted screen, and memory.
//   node bench/browser_bench.mjs [BUILD_DIR] [--runs N] [--keys N]
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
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
const build = resolve(args[0] || 'build');

const work = mkdtempSync(join(tmpdir(), 'selfdoc-browser-bench-'));
const viewerPage = join(build, 'tour.html');
const source = readFileSync(join(here, '..', 'examples', 'tour.txt'), 'utf8');
const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const prePage = join(work, 'pre.html');
writeFileSync(prePage, '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>A tour of selfdoc</title>' +
  '<style>html{background:#0000aa;color:#fff}pre{font:16px monospace}</style></head><body><pre>' +
  escape(source) + '</pre></body></html>');

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const spread = (xs) => { const s = [...xs].sort((a, b) => a - b); return [s[Math.floor(s.length * 0.1)], s[Math.ceil(s.length * 0.9) - 1]]; };

// Time from the navigation's start to the first paint of the full screen:
// the viewer's first drawn screen, or the <pre> page's first contentful paint.
async function firstScreen(page, url, viewer) {
  await page.goto(url);
  return page.evaluate((viewer) => new Promise((resolve) => {
    if (viewer) {
      const v = document.querySelector('selfdoc-viewer');
      const done = () => requestAnimationFrame(() => resolve(performance.now()));
      if (v.screen().text[24].trim() !== '') done(); else v.addEventListener('selfdoc-ready', done, { once: true });
    } else {
      new PerformanceObserver((list) => {
        const fcp = list.getEntries().find((e) => e.name === 'first-contentful-paint');
        if (fcp) resolve(fcp.startTime);
      }).observe({ type: 'paint', buffered: true });
    }
  }), viewer);
}

// Key (Down) to the frame that shows its effect: the moment the viewer's
// rows change (inside its animation-frame callback) or the <pre> page's
// scroll event fires (in the same rendering step), both just before that
// frame is painted.
async function keyToPaint(page, viewer) {
  await page.evaluate((viewer) => {
    window.latencies = [];
    let t0 = 0;
    addEventListener('keydown', (e) => { t0 = e.timeStamp; }, true);
    const painted = () => {
      window.latencies.push(performance.now() - t0);
      t0 = 0;
    };
    if (viewer) {
      const root = document.querySelector('selfdoc-viewer').shadowRoot;
      new MutationObserver(() => { if (t0) painted(); })
        .observe(root.querySelector('.screen'), { subtree: true, childList: true, characterData: true });
      document.querySelector('selfdoc-viewer').focus();
    } else {
      addEventListener('scroll', () => { if (t0) painted(); });
    }
  }, viewer);
  for (let i = 0; i < keyCount; i++) {
    await page.keyboard.press(viewer && i % 40 === 39 ? 'Home' : 'ArrowDown');
    await new Promise((r) => setTimeout(r, 30));
  }
  return page.evaluate(() => window.latencies);
}

const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-smooth-scrolling'] });
const results = { viewer: { first: [], keys: [], heap: [] }, pre: { first: [], keys: [], heap: [] } };
// The viewer's tour starts on its menu page, where only F-keys act: F2 goes
// to a page that scrolls.
for (let r = 0; r < runs; r++) {
  for (const [name, url, viewer] of [['viewer', viewerPage, true], ['pre', prePage, false]]) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    results[name].first.push(await firstScreen(page, pathToFileURL(url).href, viewer));
    if (viewer) {
      await page.evaluate(() => document.querySelector('selfdoc-viewer').focus());
      await page.keyboard.press('F2');
      await new Promise((res) => setTimeout(res, 100));
    }
    if (r < 3) results[name].keys.push(...await keyToPaint(page, viewer));
    results[name].heap.push((await page.metrics()).JSHeapUsedSize);
    await page.close();
  }
}
await browser.close();

// Page weight without the document: the page less the image's data: URL and
// the text carried as HTML.
const html = readFileSync(viewerPage, 'utf8');
const dataUrl = /src="(data:[^"]*)"/.exec(html)[1];
const textHtml = /<pre class="selfdoc-text">[\s\S]*?<\/pre>/.exec(html)[0];
const weight = Buffer.byteLength(html) - Buffer.byteLength(dataUrl) - Buffer.byteLength(textHtml);
const script = readFileSync(join(build, 'web', 'selfdoc-viewer.js'));
const kb = (n) => (n / 1024).toFixed(1) + ' KB';
const ms = (n) => n.toFixed(1) + ' ms';

console.log(`runs: ${runs} page loads each, alternating; ${results.viewer.keys.length} keys on the viewer, ${results.pre.keys.length} on the <pre> page`);
console.log(`page weight without the document: ${kb(weight)} (script ${kb(script.length)}, ${kb(gzipSync(script).length)} gzipped); <pre> page: ${kb(readFileSync(prePage).length - Buffer.byteLength(escape(source)))}`);
console.log(`whole page with the tour: ${kb(Buffer.byteLength(html))}; <pre> page: ${kb(readFileSync(prePage).length)}`);
for (const [label, key, fmt] of [['first full screen', 'first', ms], ['key to painted screen', 'keys', ms], ['JS heap', 'heap', kb]]) {
  const v = results.viewer[key], p = results.pre[key];
  const [vl, vh] = spread(v), [pl, ph] = spread(p);
  console.log(`${label}: viewer median ${fmt(median(v))} (10-90%: ${fmt(vl)}-${fmt(vh)}), <pre> median ${fmt(median(p))} ` +
    `(${fmt(pl)}-${fmt(ph)}), ratio ${(median(v) / median(p)).toFixed(2)}`);
}
console.log('the viewer also holds a fixed 2 MiB of WebAssembly memory per element');
rmSync(work, { recursive: true, force: true });
