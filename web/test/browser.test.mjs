// The <selfdoc-viewer> element and self-displaying HTML in a real browser:
// headless Chromium driven by puppeteer-core, on pages selfdoc-make and
// selfdoc-export write.
//   node --test web/test/browser.test.mjs   (BUILD_DIR names the build tree)
// Exits 77 (skipped) when there is no Chromium to run.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log(`${chromium} not found: the browser tests are skipped`);
  process.exit(77);
}
const { default: puppeteer } = await import('puppeteer-core').catch(() => {
  console.log('puppeteer-core is not installed: run npm ci in web/; the browser tests are skipped');
  process.exit(77);
});

const build = resolve(process.env.BUILD_DIR || 'build');
const make = join(build, 'selfdoc-make');
const exporter = join(build, 'selfdoc-export');
const selfdoc = join(build, 'selfdoc');
const work = mkdtempSync(join(tmpdir(), 'selfdoc-browser-'));

// A document of our own: numbered lines, a long line, labels, colours,
// blinking text, and a command behind F2.
const lines = [];
lines.push('~1FFirst line of the test document');
for (let n = 2; n <= 100; n++) lines.push(`Line ${n}`);
lines[9] = 'Long: ' + 'abcdefghij'.repeat(12) + ' end';
lines[11] = 'Colours: ~4Ered~1F plain ~CEblinking~1F plain';
lines[12] = 'Blink: ~C4dark red~1F plain';
lines[39] = '~#1Label one at line 40';
lines[69] = '~#2 ~/X{echo hello ~ there}';
const documentText = lines.join('\n') + '\n';

function writeDocument(name, text, ...options) {
  const source = join(work, name + '.txt');
  writeFileSync(source, text);
  execFileSync(make, [source, '-o', join(work, name + '.sdoc'), '--title', 'Browser test', ...options]);
  execFileSync(make, [source, '--html', join(work, name + '.html'), '--title', 'Browser test', ...options]);
  return pathToFileURL(join(work, name + '.html')).href;
}

const testPage = writeDocument('test', documentText);
const scrollPage = writeDocument('scroll', Array.from({ length: 80 }, (_, i) => `Scroll line ${i + 1}`).join('\n'));
const footerPage = writeDocument('footer', '~/F{U=up t=write}First\n' +
  Array.from({ length: 60 }, (_, i) => `Line ${i + 2}`).join('\n'));

// Text in code page 866's bytes: ASCII as itself, the Russian letters as
// a PC in Moscow stored them.
function cp866(text) {
  return Buffer.from([...text].map((ch) => {
    const c = ch.codePointAt(0);
    if (c < 0x80) return c;
    if (c >= 0x410 && c <= 0x43f) return c - 0x410 + 0x80;
    if (c >= 0x440 && c <= 0x44f) return c - 0x440 + 0xe0;
    if (c === 0x401 || c === 0x451) return c === 0x401 ? 0xf0 : 0xf1;
    throw new Error(`no code page 866 byte for ${ch}`);
  }));
}

// A Russian document of our own in code page 866, as an image, and bound
// into a self-displaying executable whose trailer records 866.
const russian = ['Привет, мир! Здесь живёт ёж.', 'Вторая строка: Москва и Ленинград.',
  ...Array.from({ length: 30 }, (_, i) => `Строка ${i + 3}`)];
writeFileSync(join(work, 'russian.txt'), cp866(russian.join('\n') + '\n'));
execFileSync(make, [join(work, 'russian.txt'), '--cp437', '-o', join(work, 'russian.sdoc'), '--title', 'Russian test']);
execFileSync(make, [join(work, 'russian.txt'), '--cp437', '--exe', join(work, 'russian-bound'), '--viewer', selfdoc,
  '--title', 'Russian test']);
{
  const program = readFileSync(join(work, 'russian-bound'));
  const length = program.readBigUInt64LE(program.length - 16);
  program.writeBigUInt64LE(length | (866n << 48n), program.length - 16);
  program.write('SDOCBND2', program.length - 8, 'latin1');
  writeFileSync(join(work, 'russian-bound'), program);
}

let browser, server, serverUrl;

before(async () => {
  browser = await puppeteer.launch({ executablePath: chromium, headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
  // Documents by URL (fetch does not read file:// pages): a server on the loopback address.
  server = createServer((req, res) => {
    const files = { '/tour': join(build, 'tour'), '/test.sdoc': join(work, 'test.sdoc'),
      '/notes.txt': join(work, 'test.txt'), '/viewer.js': join(build, 'web', 'selfdoc-viewer.js'),
      '/russian.sdoc': join(work, 'russian.sdoc'), '/russian-bound': join(work, 'russian-bound') };
    const pages = { '/embed.html': '<selfdoc-viewer src="/tour"></selfdoc-viewer>',
      '/russian.html': '<selfdoc-viewer src="/russian.sdoc" codepage="866"></selfdoc-viewer>' };
    if (pages[req.url]) {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(`<!DOCTYPE html><script src="/viewer.js"></script>${pages[req.url]}`);
      return;
    }
    const file = files[req.url];
    if (!file) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': req.url.endsWith('.js') ? 'text/javascript' : 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  serverUrl = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// A page at url with its viewer started and focused.
async function open(url, { viewport = { width: 960, height: 720 } } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector('selfdoc-viewer')?.screen?.().text[24]?.trim() !== '');
  await page.evaluate(() => document.querySelector('selfdoc-viewer').focus());
  return page;
}

const screenOf = (page) => page.evaluate(() => document.querySelector('selfdoc-viewer').screen());

// Waits until the screen satisfies check(screen); fails with the screen shown.
async function until(page, check, what) {
  const deadline = Date.now() + 5000;
  let s;
  while (Date.now() < deadline) {
    s = await screenOf(page);
    if (s.text.length > 0 && check(s)) return s;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(`${what}: not seen; the screen was\n${s.text.join('\n')}`);
}

const rowText = (s, r) => s.text[r].trimEnd();
const counters = (s) => s.text[24].slice(63, 79);

async function type(page, keys) {
  for (const k of keys) {
    if (k.length > 1 || k === ' ') await page.keyboard.press(k === ' ' ? 'Space' : k);
    else await page.keyboard.type(k);
  }
}

// What an escaping fault would let into a page: an inline script and a
// javascript: link, put in at the top of its body. The page's policy must
// refuse both, each reported as an inline script it does not allow, and
// still run the page's own.
const injection = '<script>window.injected = 1;</script>' +
  '<a id="injected-link" href="javascript:window.injected2 = 1">injected</a>';
function writeInjected(from, to) {
  const html = readFileSync(from, 'utf8');
  assert.ok(html.includes('<body>\n'), from);
  writeFileSync(to, html.replace('<body>\n', `<body>\n${injection}`));
  return pathToFileURL(to).href;
}
// A tab at url that records the refusals of its policy, as
// "directive blocked-URI".
async function openRecordingRefusals(url) {
  const page = await browser.newPage();
  page.refusals = [];
  await page.exposeFunction('selfdocRefused', (v) => page.refusals.push(v));
  await page.evaluateOnNewDocument(() => document.addEventListener('securitypolicyviolation',
    (e) => window.selfdocRefused(`${e.effectiveDirective} ${e.blockedURI}`)));
  await page.setViewport({ width: 960, height: 720 });
  await page.goto(url);
  return page;
}
async function assertInjectedRefused(page) {
  await page.click('#injected-link');
  const deadline = Date.now() + 5000;
  while (page.refusals.length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(page.refusals, ['script-src-elem inline', 'script-src-elem inline']);
  assert.deepEqual(await page.evaluate(() => [typeof window.injected, typeof window.injected2]),
    ['undefined', 'undefined']);
}

describe('the viewer in a page', () => {
  test('the start screen: bars, text, colours and the cursor', async () => {
    const page = await open(testPage);
    const s = await screenOf(page);
    assert.match(s.text[0], /^ +Browser test +$/);
    assert.equal(rowText(s, 1), 'First line of the test document');
    assert.equal(s.text[24], 'Esc=Quit,T=Write,F=Find,C=Cont,Keys=\u2191,\u2193,\u2192,\u2190,PgUp,PgDn,Home,End,Row=0001,Col=001 ');
    assert.ok(s.attributes[0].every((a) => a === 0x70) && s.attributes[24].every((a) => a === 0x70));
    assert.ok(s.attributes[1].every((a) => a === 0x1f));
    assert.deepEqual(s.cursor, { row: 24, col: 79 });
    // The VGA's colours, drawn as text the page can select.
    const colours = await page.evaluate(() => {
      const rows = document.querySelector('selfdoc-viewer').shadowRoot.querySelectorAll('.row');
      const span = rows[1].querySelector('span');
      const bar = rows[0].querySelector('span');
      const style = getComputedStyle(span), barStyle = getComputedStyle(bar);
      return { fg: style.color, bg: style.backgroundColor, barFg: barStyle.color, barBg: barStyle.backgroundColor,
        text: rows[1].textContent };
    });
    assert.deepEqual(colours, { fg: 'rgb(255, 255, 255)', bg: 'rgb(0, 0, 170)', barFg: 'rgb(0, 0, 0)',
      barBg: 'rgb(170, 170, 170)', text: 'First line of the test document'.padEnd(80) });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('keys move the view as in the terminal', async () => {
    const cases = [
      { keys: ['ArrowDown'], top: 'Line 2', counters: 'Row=0002,Col=001' },
      { keys: ['ArrowDown', 'ArrowDown', 'ArrowUp'], top: 'Line 2', counters: 'Row=0002,Col=001' },
      { keys: ['PageDown'], top: 'Line 24', counters: 'Row=0024,Col=001' },
      { keys: ['PageDown', 'PageUp'], top: 'First line of the test document', counters: 'Row=0001,Col=001' },
      { keys: ['End'], top: 'Line 78', counters: 'Row=0078,Col=001' },
      { keys: ['End', 'Home'], top: 'First line of the test document', counters: 'Row=0001,Col=001' },
      // Sideways: 20 columns a step.
      { keys: ['ArrowRight'], row: 10, starts: 'efghijabcdefghij', counters: 'Row=0001,Col=021' },
      { keys: ['ArrowRight', 'ArrowRight', 'ArrowLeft'], counters: 'Row=0001,Col=021' },
      // F1 jumps to the label: its line on top, drawn from the label on.
      { keys: ['F1'], top: 'Label one at line 40', counters: 'Row=0040,Col=001' },
      // N asks for a line number.
      { keys: ['n', '3', '0', 'Enter'], top: 'Line 30', counters: 'Row=0030,Col=001' },
      // F, a text in small letters, Enter: the line that holds it, whatever its case.
      { keys: ['f', 'l', 'a', 'b', 'e', 'l', ' ', 'o', 'n', 'E', 'Enter'], top: 'Label one at line 40' },
      // Home empties the field that shows the last text; C finds the text
      // again, from the line after the top.
      { keys: ['f', 'Home', 'l', 'i', 'n', 'e', ' ', '4', '5', 'Enter', 'Home', 'c'], top: 'Line 45' },
    ];
    const page = await open(testPage);
    for (const c of cases) {
      await page.evaluate(() => document.querySelector('selfdoc-viewer').focus());
      await type(page, c.keys);
      const s = await until(page, (s) => (!c.counters || counters(s) === c.counters) &&
        (!c.top || rowText(s, 1).endsWith(c.top)), c.keys.join(' '));
      if (c.starts) assert.ok(s.text[c.row].startsWith(c.starts), c.keys.join(' ') + ': ' + s.text[c.row]);
      await type(page, ['Home']);
      await until(page, (s) => counters(s) === 'Row=0001,Col=001', 'back at the top');
    }
    await page.close();
  });

  test('the find prompt shows what is typed into its field', async () => {
    const page = await open(testPage);
    await type(page, ['f', 'a', 'B', 'c']);
    const s = await until(page, (s) => s.text[24].startsWith('Enter string:') && s.text[24].slice(15, 18) === 'aBc',
      'the find prompt with its text');
    assert.deepEqual(s.attributes[24].slice(15, 18), [0x71, 0x71, 0x71]);
    assert.deepEqual(s.cursor, { row: 24, col: 18 });
    await page.close();
  });

  test('auto-scroll moves on with the clock, and a key stops it', async () => {
    // Ctrl+S and Alt+S alike: the key without a character, not the plain S
    // that switches the output path.
    for (const modifier of ['Control', 'Alt']) {
      const page = await open(scrollPage);
      await page.keyboard.down(modifier);
      await page.keyboard.press('s');
      await page.keyboard.up(modifier);
      // One line every 8 ticks (about 0.44 s); the counters show only when it stops.
      await until(page, (s) => rowText(s, 1) === 'Scroll line 3', `${modifier}: two steps of the scroll`);
      await type(page, ['Escape']);  // stops the scroll, then quits
      const s = await until(page, (s) => s.ended, 'the end');
      assert.ok(/^Scroll line [3-9]$/.test(rowText(s, 1)), rowText(s, 1));
      await page.close();
    }
  });

  test('blink, and no blinking under prefers-reduced-motion', async () => {
    const page = await open(testPage);
    const s = await screenOf(page);
    const at = s.text[12].indexOf('blinking');
    assert.equal(s.attributes[12][at], 0xce);
    // Each run of a row: its text, its colours, and whether its text blinks
    // (an animation inside the run, which keeps the run's background).
    const runs = (row) => page.evaluate((row) => {
      const el = document.querySelector('selfdoc-viewer').shadowRoot.querySelectorAll('.row')[row];
      return [...el.children].filter((span) => span.textContent.trim()).map((span) => {
        const style = getComputedStyle(span);
        const blinks = span.getAnimations({ subtree: true }).some((a) => a.effect.target !== span &&
          getComputedStyle(a.effect.target).backgroundColor === 'rgba(0, 0, 0, 0)');
        return [span.textContent.trim(), style.color, style.backgroundColor, blinks];
      });
    }, row);
    const cursorBlinks = () => page.evaluate(() =>
      document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.cursor').getAnimations().length > 0);
    const white = 'rgb(255, 255, 255)', blue = 'rgb(0, 0, 170)', yellow = 'rgb(255, 255, 85)', red = 'rgb(170, 0, 0)';
    assert.deepEqual(await runs(12), [['Colours:', white, blue, false], ['red', yellow, red, false],
      ['plain', white, blue, false], ['blinking', yellow, red, true], ['plain', white, blue, false]]);
    // Bit 7 blinks, whatever bit 3 (the bright foreground) says.
    assert.deepEqual((await runs(13)).map(([text, , , blinks]) => [text, blinks]),
      [['Blink:', false], ['dark red', true], ['plain', false]]);
    assert.equal(await cursorBlinks(), true);
    // While keys come (Up at the top moves nothing) the blink goes on: the
    // opacities the blinking text and the cursor show over 0.6 s.
    const shown = () => page.evaluate(() => new Promise((resolve) => {
      const root = document.querySelector('selfdoc-viewer').shadowRoot;
      const text = root.querySelectorAll('.row')[12].children[3].firstElementChild, cursor = root.querySelector('.cursor');
      const seen = new Set(), end = performance.now() + 600;
      const look = () => {
        seen.add(`text ${getComputedStyle(text).opacity}`).add(`cursor ${getComputedStyle(cursor).opacity}`);
        if (performance.now() < end) requestAnimationFrame(look); else resolve([...seen].sort());
      };
      look();
    }));
    await type(page, ['ArrowUp']);
    assert.deepEqual(await shown(), ['cursor 0', 'cursor 1', 'text 0', 'text 1']);
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    assert.deepEqual((await runs(12)).filter(([, , , blinks]) => blinks), []);
    assert.equal(await cursorBlinks(), false);
    await type(page, ['ArrowUp']);
    assert.deepEqual(await shown(), ['cursor 1', 'text 1']);
    await page.close();
  });

  test('the cursor shows in the colour of the text under it', async () => {
    const page = await open(testPage);
    await type(page, ['n']);  // the cursor on the field's first cell: blue on light grey
    await until(page, (s) => s.cursor.row === 24 && s.cursor.col === 19, 'the line-number field');
    const colours = await page.evaluate(() => {
      const root = document.querySelector('selfdoc-viewer').shadowRoot;
      return getComputedStyle(root.querySelector('.cursor')).backgroundColor;
    });
    assert.equal(colours, 'rgb(0, 0, 170)');
    await page.close();
  });

  test('the page gains the element and nothing else', async () => {
    const page = await open(testPage);
    const globals = await page.evaluate(() =>
      ['createSelfdocModule', 'SelfdocViewer', 'PageSide', 'Module'].filter((name) => name in window));
    assert.deepEqual(globals, []);
    assert.equal(await page.evaluate(() => typeof customElements.get('selfdoc-viewer')), 'function');
    await page.close();
  });

  test('a command does not run: the notice, the command, the event, then the top', async () => {
    const page = await open(testPage);
    await page.evaluate(() => {
      window.heard = [];
      document.addEventListener('selfdoc-command', (e) => window.heard.push(e.detail.command));
    });
    await type(page, ['F2']);
    const s = await until(page, (s) => s.text[24].startsWith('Commands do not run here'), 'the notice');
    assert.equal(rowText(s, 23), 'echo hello ~ there');
    assert.deepEqual(await page.evaluate(() => window.heard), ['echo hello ~ there']);
    await type(page, ['y']);
    const top = await until(page, (s) => counters(s) === 'Row=0001,Col=001', 'the top after the notice');
    assert.equal(rowText(top, 1), 'First line of the test document');
    assert.equal(await page.evaluate(() => window.heard.length), 1);
    await page.close();
  });

  test('T offers the text as stored as a download under the typed name', async () => {
    const page = await open(testPage);
    const downloads = join(work, 'downloads');
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await type(page, ['t']);
    await until(page, (s) => s.text[5].startsWith('  ENTER:'), 'the name prompt');
    await page.keyboard.type('notes.txt');
    await type(page, ['Enter']);
    const file = join(downloads, 'notes.txt');
    const deadline = Date.now() + 5000;
    while (!existsSync(file) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    const expected = execFileSync(selfdoc, ['--text', join(work, 'test.sdoc')]);
    assert.ok(existsSync(file), `no download in ${downloads}: ${existsSync(downloads) ? readdirSync(downloads) : ''}`);
    const got = readFileSync(file);
    assert.ok(got.equals(expected), 'the bytes of selfdoc --text');
    assert.ok(got.includes(Buffer.from('Line 2\r\nLine 3\r\n')), 'CR LF line ends');
    await page.close();
  });

  test('Esc ends the document, the page keeps its screen, a key starts it again', async () => {
    const page = await open(testPage);
    await type(page, ['PageDown', 'Escape']);
    const s = await until(page, (s) => s.ended, 'the end');
    assert.equal(rowText(s, 1), 'Line 24');
    assert.ok(s.attributes[24].every((a) => a === 0x17) && s.text[24].trim() === '');
    assert.deepEqual(s.cursor, { row: 23, col: 0 });
    await type(page, ['ArrowDown']);
    const again = await until(page, (s) => !s.ended && s.text[24].startsWith('Esc=Quit'), 'the restart');
    assert.equal(rowText(again, 1), 'First line of the test document', 'from the top, the key used up');
    // A tap starts it again too.
    await type(page, ['Escape']);
    await until(page, (s) => s.ended, 'the second end');
    await page.click('selfdoc-viewer');
    await until(page, (s) => !s.ended && s.text[24].startsWith('Esc=Quit'), 'the restart by a tap');
    await page.close();
  });

  test('the wheel moves lines; a click on a key name in the status row presses it', async () => {
    const page = await open(testPage);
    const box = await page.evaluate(() => {
      const r = document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.screen').getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    await page.mouse.move(box.x + box.w / 2, box.y + box.h / 2);
    await page.mouse.wheel({ deltaY: box.h / 25 * 3 });
    let s = await until(page, (s) => counters(s) === 'Row=0004,Col=001', 'three lines down');
    await page.mouse.wheel({ deltaY: -box.h / 25 });
    s = await until(page, (s) => counters(s) === 'Row=0003,Col=001', 'one line up');
    const click = (word) => {
      const col = s.text[24].indexOf(word);
      return page.mouse.click(box.x + (col + 0.5) * box.w / 80, box.y + 24.5 * box.h / 25);
    };
    await click('PgDn');
    s = await until(page, (s) => counters(s) === 'Row=0026,Col=001', 'PgDn by a click');
    await click('Home');
    s = await until(page, (s) => counters(s) === 'Row=0001,Col=001', 'Home by a click');
    await click('Quit');  // no key's name: nothing
    await click('Find');  // "F" is a name, "Find" is not
    await new Promise((r) => setTimeout(r, 100));
    assert.ok((await screenOf(page)).text[24].startsWith('Esc=Quit'));
    await click('F=');
    await until(page, (s) => s.text[24].startsWith('Enter string:'), 'F by a click');
    await page.close();
  });

  test('a click on an arrow of the key help presses its key; a page of the wheel is a page key\'s', async () => {
    const page = await open(testPage);
    const box = await page.evaluate(() => {
      const r = document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.screen').getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    let s = await screenOf(page);
    const click = (glyph) => {
      const col = s.text[24].indexOf(glyph);
      assert.ok(col >= 0, glyph);
      return page.mouse.click(box.x + (col + 0.5) * box.w / 80, box.y + 24.5 * box.h / 25);
    };
    const steps = [
      { glyphs: ['\u2193', '\u2193', '\u2193', '\u2191'], counters: 'Row=0003,Col=001' },
      { glyphs: ['\u2192'], counters: 'Row=0003,Col=021' },
      { glyphs: ['\u2192', '\u2190'], counters: 'Row=0003,Col=021' },
      { glyphs: ['\u2190'], counters: 'Row=0003,Col=001' },
    ];
    for (const step of steps) {
      for (const glyph of step.glyphs) {
        await click(glyph);
        await new Promise((r) => setTimeout(r, 50));
      }
      s = await until(page, (s) => counters(s) === step.counters, step.glyphs.join(' '));
    }
    // A wheel that counts in pages moves as many lines as PgDn.
    await page.evaluate(() => document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.screen')
      .dispatchEvent(new WheelEvent('wheel', { deltaY: 1, deltaMode: 2, cancelable: true })));
    await until(page, (s) => counters(s) === 'Row=0026,Col=001', 'a page of the wheel');
    await page.close();
  });

  test('showLine, showLabel and the page\'s links go to their line, whatever the line field holds', async () => {
    const page = await open(testPage);
    // A number left in the line field, and insert mode on: the page's own
    // requests do not go through the field.
    await type(page, ['n', '0', '0', '7', '7', 'Enter']);
    await until(page, (s) => counters(s) === 'Row=0077,Col=001', 'N 0077');
    await type(page, ['n', 'Insert', 'Escape']);
    const viewer = (f, arg) => page.evaluate((f, arg) => document.querySelector('selfdoc-viewer')[f](arg), f, arg);
    const cases = [
      { go: () => viewer('showLine', 12), counters: 'Row=0012,Col=001', top: 'Colours: red plain blinking plain' },
      { go: () => page.evaluate(() => { location.hash = '#line-33'; }), counters: 'Row=0033,Col=001' },
      { go: () => page.evaluate(() => { location.hash = '#label-1'; }), top: 'Label one at line 40' },
      { go: () => viewer('showLine', 7), counters: 'Row=0007,Col=001', top: 'Line 7' },
      { go: () => viewer('showLabel', 1), top: 'Label one at line 40' },
    ];
    for (const c of cases) {
      await c.go();
      await until(page, (s) => (!c.counters || counters(s) === c.counters) && (!c.top || rowText(s, 1).endsWith(c.top)),
        c.go.toString());
    }
    assert.deepEqual(await Promise.all([viewer('showLine', 0), viewer('showLine', 1.5), viewer('showLabel', 'x')]),
      [false, false, false]);
    await page.close();
  });

  test('a click on a word of a footer that is no key name presses nothing', async () => {
    const page = await open(footerPage);
    await type(page, ['PageDown']);
    let s = await until(page, (s) => counters(s) === 'Row=0024,Col=001', 'a page down');
    const box = await page.evaluate(() => {
      const r = document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.screen').getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    // U would scroll backward, t would ask for a file name: neither is a
    // key's name there (one letter counts only as a capital, and U is not
    // one the status row offers).
    for (const word of ['U', 't']) {
      const col = s.text[24].indexOf(word + '=');
      await page.mouse.click(box.x + (col + 0.5) * box.w / 80, box.y + 24.5 * box.h / 25);
    }
    await new Promise((r) => setTimeout(r, 700));
    s = await screenOf(page);
    assert.equal(rowText(s, 1), 'Line 24');
    assert.ok(s.text[24].startsWith('U=up t=write'), s.text[24]);
    await page.close();
  });

  test('the key strip presses keys; its F raises a field for the device keyboard', async () => {
    const page = await open(testPage, { viewport: { width: 480, height: 800 } });
    await page.evaluate(() => document.querySelector('selfdoc-viewer').setAttribute('keystrip', 'show'));
    const press = (label) => page.evaluate((label) => {
      const strip = document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.strip');
      [...strip.querySelectorAll('button')].find((b) => b.textContent === label).click();
    }, label);
    await press('PgDn');
    await until(page, (s) => counters(s) === 'Row=0024,Col=001', 'PgDn from the strip');
    await press('F');
    await until(page, (s) => s.text[24].startsWith('Enter string:'), 'the find prompt');
    const focused = await page.evaluate(() =>
      document.querySelector('selfdoc-viewer').shadowRoot.activeElement?.className);
    assert.equal(focused, 'typing');
    // What a device keyboard types arrives as input events.
    await page.evaluate(() => {
      const input = document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.typing');
      input.value = 'line 5';
      input.dispatchEvent(new Event('input'));
    });
    await until(page, (s) => s.text[24].slice(15, 21) === 'line 5', 'typed into the field');
    await page.close();
  });

  test('keys are taken only with focus, browser keys only where the viewer uses them, Tab moves on', async () => {
    const page = await open(testPage);
    await page.evaluate(() => document.querySelector('selfdoc-viewer').insertAdjacentHTML('afterend', '<button id="after">after</button>'));
    // The browser's own actions of the keys the viewer uses (F5 reloads, F3
    // and Ctrl+F find, Ctrl+S saves) are prevented; other keys keep theirs.
    const prevented = await page.evaluate(() => {
      const viewer = document.querySelector('selfdoc-viewer');
      const send = (init) => {
        const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, composed: true, ...init });
        viewer.dispatchEvent(e);
        return e.defaultPrevented;
      };
      return { f5: send({ key: 'F5', code: 'F5' }), f3: send({ key: 'F3', code: 'F3' }),
        altS: send({ key: 's', code: 'KeyS', altKey: true }), esc: send({ key: 'Escape', code: 'Escape' }),
        ctrlF: send({ key: 'f', code: 'KeyF', ctrlKey: true }),
        tab: send({ key: 'Tab', code: 'Tab' }), f12: send({ key: 'F12', code: 'F12' }),
        altLeft: send({ key: 'ArrowLeft', code: 'ArrowLeft', altKey: true }),
        metaC: send({ key: 'c', code: 'KeyC', metaKey: true }) };
    });
    assert.deepEqual(prevented, { f5: true, f3: true, altS: true, esc: true, ctrlF: true, tab: false, f12: false,
      altLeft: false, metaC: false });
    await type(page, ['Escape']);  // ends the find prompt Ctrl+F opened
    await until(page, (s) => s.text[24].startsWith('Esc=Quit'), 'the prompt closed');
    await type(page, ['Tab']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'after');
    const before = await screenOf(page);
    await type(page, ['PageDown']);  // not the viewer's now
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual((await screenOf(page)).text, before.text);
    await page.close();
  });
});

// The page's key names as the PC keyboard names them.
const pcKeyName = { ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', PageUp: 'PgUp',
  PageDown: 'PgDn', Escape: 'Esc', Insert: 'Ins', Delete: 'Del' };

// The tour's screens after the same keys on the scripted PC, as the
// terminal's tests see them (cells, attributes and the cursor).
function scriptedScreen(keys) {
  const out = execFileSync(process.env.SCRIPTED_SCREENS || join(build, 'tests', 'selfdoc_scripted_screens'),
    [join(build, 'tour.sdoc'), ...keys.map((k) => pcKeyName[k] || k)], { encoding: 'utf8' }).split('\n');
  const attributes = out.slice(25, 50).map((row) => Array.from({ length: 80 }, (_, c) => parseInt(row.slice(2 * c, 2 * c + 2), 16)));
  const [row, col] = out[50].split(' ').map(Number);
  return { text: out.slice(0, 25), attributes, cursor: { row, col } };
}

describe('the tour as self-displaying HTML', () => {
  const sequences = [
    [], ['F1'], ['F2', 'PageDown'], ['F2', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp'],
    ['F3', 'ArrowRight', 'ArrowRight'], ['F4', 'n', '1', '2', 'Enter'], ['F5', 'f', 'l', 'a', 'b', 'e', 'l', 'Enter'],
    ['F5', 'f', 'l', 'a'], ['F6'], ['F7', 'End'], ['F8', 't'], ['F10'], ['F10', 'F10'], ['F10', 'F10', 'Space'],
  ];
  for (const keys of sequences) {
    test(`shows the same screen as the scripted PC after ${keys.join(' ') || 'no key'}`, async () => {
      const expected = scriptedScreen(keys);
      const page = await open(pathToFileURL(join(build, 'tour.html')).href);
      await type(page, keys.map((k) => (k === ' ' ? 'Space' : k)));
      const same = (s) => JSON.stringify([s.text, s.attributes, s.cursor]) ===
        JSON.stringify([expected.text, expected.attributes, expected.cursor]);
      const deadline = Date.now() + 3000;
      let s = await screenOf(page);
      while (!same(s) && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 30));
        s = await screenOf(page);
      }
      assert.deepEqual(s.text, expected.text);
      assert.deepEqual(s.attributes, expected.attributes);
      assert.deepEqual(s.cursor, expected.cursor);
      await page.close();
    });
  }
});

// Each frame from the page's start to a few after its viewer is ready: which
// of the two screens (the first screen the page carries, the viewer's own)
// the frame showed, and where, looked at once the frame is made (a message
// posted from its animation-frame callback arrives then).
function watchScreens() {
  window.frames_ = [];
  const box = (el) => { const r = el.getBoundingClientRect(); return [r.x, r.y, r.height, getComputedStyle(el).fontSize]; };
  let after = -1;
  const look = () => {
    const viewer = document.querySelector('selfdoc-viewer');
    const first = viewer?.querySelector(':scope > .selfdoc-screen');
    const own = viewer?.shadowRoot?.querySelector('.screen');
    if (first && document.getElementById('selfdoc-text')) {
      const firstShown = first.checkVisibility(), ownShown = !!own?.checkVisibility();
      window.frames_.push({ firstShown, ownShown, box: firstShown ? box(first) : own && box(own) });
    }
    if (after < 0 && window.ready_) after = 3;
    if (after !== 0) requestAnimationFrame(made);
    if (after > 0) after--;
  };
  const made = () => {
    const next = new MessageChannel();
    next.port1.onmessage = look;
    next.port2.postMessage(null);
  };
  requestAnimationFrame(made);
  addEventListener('selfdoc-ready', () => { window.ready_ = true; });
}

// A screen's cells as the page draws them, row by row: each cell's glyph
// (with any presentation selector), colours and blinking, read from the
// browser's computed style; a row's cells left out at its end are blanks
// in the row's colours.
function cellsOf(rows) {
  const background = (el) => {
    for (; el; el = el.parentElement) {
      const bg = getComputedStyle(el).backgroundColor;
      if (bg !== 'rgba(0, 0, 0, 0)') return bg;
    }
    return '';
  };
  return [...rows].map((row) => {
    const cells = [];
    const add = (glyph, el) => cells.push({ glyph, fg: getComputedStyle(el).color, bg: background(el),
      blink: !!el.closest('.k') });
    const walk = (node) => {
      for (const child of node.childNodes) {
        if (child.nodeType === Node.TEXT_NODE) for (const ch of child.data) add(ch, node);
        else if (child.matches('i, .g')) add(child.textContent, child);
        else walk(child);
      }
    };
    walk(row);
    while (cells.length < 80) add(' ', row);
    return cells;
  });
}

describe('the first screen a page carries', () => {
  // A first screen with glyphs beyond ASCII (frames, the emoji-capable
  // ones), the page's markup characters and blinking text.
  const glyphs = Buffer.from('~1F\xC9\xCD\xCD\xBB ~9EBlink\xDB\xB0~1F <&> \x01\x02\x03\x0E\x0F\x13 \x18\x19\x1A\x1B \xFE\xFF|\n' +
    '\xBA~4Fred\xBA \xE0\xE1\xE2 ~CEblinking on red~1F plain\n\xC8\xCD\xCD\xBC\n' +
    Array.from({ length: 40 }, (_, i) => `Line ${i + 4}`).join('\n') + '\n', 'latin1');
  const pages = {
    'the tour': () => pathToFileURL(join(build, 'tour.html')).href,
    'a document with blinking text and glyphs': () => writeDocument('glyphs', glyphs, '--cp437'),
    // Screens from where the viewer first waits: for a key in mid-page, and
    // for one after the notice that the command on the first page does not run.
    'a document that waits on its first page': () => writeDocument('waits', 'one\ntwo ~/Wthree\nfour\n'),
    'a document with a command on its first page': () => writeDocument('commands', 'one ~/X{echo hi}\ntwo\n'),
  };
  for (const [name, url] of Object.entries(pages)) {
    test(`${name}: the viewer's first screen, cell for cell, and one screen at a time`, async () => {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.setViewport({ width: 960, height: 720 });
      // Blinking stands still, so that a cell's colour is its own.
      await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
      await page.evaluateOnNewDocument(watchScreens);
      await page.evaluateOnNewDocument(`window.cellsOf = ${cellsOf};`);
      await page.goto(url());
      await page.waitForFunction(() => window.ready_ && window.frames_.at(-1)?.ownShown && window.frames_.length > 3);
      const seen = await page.evaluate(() => {
        const viewer = document.querySelector('selfdoc-viewer');
        return { first: window.cellsOf(viewer.querySelectorAll(':scope > .selfdoc-screen > div')),
          own: window.cellsOf(viewer.shadowRoot.querySelectorAll('.screen > .row')), screen: viewer.screen(),
          frames: window.frames_ };
      });
      assert.deepEqual(seen.first, seen.own);
      assert.deepEqual(seen.first.map((row) => row.map((c) => c.glyph.replace('\uFE0E', '')).join('')), seen.screen.text);
      assert.deepEqual(seen.first.map((row) => row.map((c) => c.blink)),
        seen.screen.attributes.map((row) => row.map((a) => a >= 0x80)));
      // Every frame shows one screen, at the same place and size: first the
      // page's, then the viewer's.
      const frames = seen.frames;
      assert.ok(frames[0].firstShown, 'the first frame shows the page\'s screen');
      assert.ok(frames.every((f) => f.firstShown !== f.ownShown), JSON.stringify(frames));
      const handover = frames.findIndex((f) => f.ownShown);
      assert.ok(handover > 0 && frames.slice(handover).every((f) => f.ownShown), JSON.stringify(frames));
      assert.deepEqual(frames[handover].box, frames[handover - 1].box);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('a document that ends before it waits carries none, and its viewer starts at once', async () => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      window.ended_ = new Promise((resolve) => addEventListener('selfdoc-end', resolve, { once: true }));
    });
    await page.goto(writeDocument('quits', 'Goodbye ~/Q\nnever shown\n'));
    await page.evaluate(() => window.ended_);
    const shown = await page.evaluate(() => {
      const viewer = document.querySelector('selfdoc-viewer');
      return { first: viewer.children.length, text: viewer.screen().text[1].trimEnd(), ended: viewer.screen().ended };
    });
    assert.deepEqual(shown, { first: 0, text: 'Goodbye', ended: true });
    await page.close();
  });
});

describe('a page selfdoc-export writes', () => {
  test('from the self-displaying tour: its first screen, opened from disk with no network request', async () => {
    const file = join(work, 'tour-export.html');
    execFileSync(exporter, [join(build, 'tour'), '--html', file], { stdio: ['ignore', 'ignore', 'ignore'] });
    const url = pathToFileURL(file).href;
    const expected = scriptedScreen([]);
    const page = await browser.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.setViewport({ width: 960, height: 720 });
    await page.goto(url);
    const same = (s) => JSON.stringify([s.text, s.attributes, s.cursor]) ===
      JSON.stringify([expected.text, expected.attributes, expected.cursor]);
    const deadline = Date.now() + 5000;
    let s = await page.evaluate(() => document.querySelector('selfdoc-viewer')?.screen?.());
    while (!(s && same(s)) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 30));
      s = await page.evaluate(() => document.querySelector('selfdoc-viewer')?.screen?.());
    }
    assert.ok(s, 'the viewer started');
    assert.deepEqual(s.text, expected.text);
    assert.deepEqual(s.attributes, expected.attributes);
    assert.deepEqual(s.cursor, expected.cursor);
    assert.ok(s.text[0].includes('A tour of selfdoc'), s.text[0]);
    assert.deepEqual(requests.filter((u) => !u.startsWith('data:')), [url]);
    await page.close();
  });
});

describe('a document in another code page', () => {
  test('codepage="866" shows Cyrillic; a change redraws, a wrong value is 437 with a warning, ' +
    'and without one an executable\'s record counts', async () => {
    const page = await browser.newPage();
    const warnings = [];
    page.on('console', (m) => { if (m.type() === 'warn' || m.type() === 'warning') warnings.push(m.text()); });
    await page.goto(`${serverUrl}/russian.html`);
    await page.waitForFunction(() => document.querySelector('selfdoc-viewer')?.screen?.().text[24]?.trim() !== '');
    // The code page the element reads in, and row 1 as screen() and the page's own row show it.
    const shown = (value) => page.evaluate((value) => {
      const viewer = document.querySelector('selfdoc-viewer');
      if (value === null) viewer.removeAttribute('codepage');
      else if (value !== undefined) viewer.setAttribute('codepage', value);
      const row = viewer.shadowRoot.querySelectorAll('.row')[1].textContent;
      return [viewer.codePage, viewer.screen().text[1].trimEnd(), row.trimEnd()];
    }, value);
    assert.deepEqual(await shown(), [866, russian[0], russian[0]]);
    assert.equal(rowText(await screenOf(page), 2), russian[1]);
    const pc = 'Åα¿óÑΓ, ¼¿α! çñÑß∞ ª¿ó±Γ ±ª.';  // the same bytes in code page 437
    assert.deepEqual(await shown('437'), [437, pc, pc]);
    assert.deepEqual(warnings, []);
    assert.deepEqual(await shown('999'), [437, pc, pc]);
    // The console's messages come over the wire after the call's result.
    for (const deadline = Date.now() + 5000; warnings.length === 0 && Date.now() < deadline;)
      await new Promise((r) => setTimeout(r, 20));
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /codepage="999"/);
    assert.deepEqual(await shown('866'), [866, russian[0], russian[0]]);
    // No attribute: the code page a self-displaying executable records, else 437.
    const opened = (url) => page.evaluate(async (url) => {
      const viewer = document.querySelector('selfdoc-viewer');
      await viewer.open(await (await fetch(url)).arrayBuffer());
    }, url);
    await shown(null);
    await opened(`${serverUrl}/russian-bound`);
    assert.deepEqual((await until(page, (s) => s.text[0].includes('Russian test'), 'the bound document')).text[1].trimEnd(),
      russian[0]);
    assert.equal(await page.evaluate(() => document.querySelector('selfdoc-viewer').codePage), 866);
    await opened(`${serverUrl}/russian.sdoc`);
    assert.deepEqual(await shown(), [437, pc, pc]);
    await page.close();
  });
});

describe('documents from elsewhere', () => {
  test('a self-displaying executable by URL, and bytes given to .open()', async () => {
    const page = await browser.newPage();
    await page.goto(`${serverUrl}/embed.html`);
    await page.waitForFunction(() => document.querySelector('selfdoc-viewer').screen().text[0].includes('A tour of selfdoc'));
    const opened = await page.evaluate(async (url) => {
      const viewer = document.querySelector('selfdoc-viewer');
      await viewer.open(await (await fetch(url)).arrayBuffer());
      await new Promise((r) => setTimeout(r, 200));
      return viewer.screen().text[1].trimEnd();
    }, `${serverUrl}/test.sdoc`);
    assert.equal(opened, 'First line of the test document');
    const refused = await page.evaluate((url) => new Promise((resolve) => {
      const viewer = document.createElement('selfdoc-viewer');
      viewer.addEventListener('selfdoc-error', (e) => resolve(e.detail.message));
      viewer.src = url;
      document.body.append(viewer);
    }), `${serverUrl}/notes.txt`);
    assert.match(refused, /signature|document/i);
    // Bytes after an image, past the largest an image can be, are read past
    // as the command line reads past them.
    const trailed = await page.evaluate(async (url) => {
      const image = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const file = new Uint8Array(image.length + 100000);
      file.set(image);
      file.fill(0x1a, image.length);
      const viewer = document.querySelector('selfdoc-viewer');
      const opened = await viewer.open(file).then(() => 'opened', (e) => e.message);
      await new Promise((r) => setTimeout(r, 200));
      return [opened, viewer.screen().text[1].trimEnd()];
    }, `${serverUrl}/test.sdoc`);
    assert.deepEqual(trailed, ['opened', 'First line of the test document']);
    const rejected = await page.evaluate(() =>
      document.querySelector('selfdoc-viewer').open(new Uint8Array([1, 2, 3])).then(() => 'opened', (e) => e.message));
    assert.match(rejected, /document/i, 'open() rejects bytes that are no document');
    const missing = await page.evaluate((url) => new Promise((resolve) => {
      const viewer = document.createElement('selfdoc-viewer');
      viewer.addEventListener('selfdoc-error', (e) => resolve(e.detail.message));
      viewer.src = url;
      document.body.append(viewer);
    }), `${serverUrl}/missing.exe`);
    assert.equal(missing, `cannot load ${serverUrl}/missing.exe: 404 Not Found`);
    await page.close();
  });

  test('self-displaying HTML opened from disk makes no network request and carries its text', async () => {
    const page = await browser.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(testPage);
    await page.waitForFunction(() => document.querySelector('selfdoc-viewer').screen().text[24].startsWith('Esc=Quit'));
    await page.evaluate(() => document.querySelector('selfdoc-viewer').focus());
    await type(page, ['PageDown']);
    await until(page, (s) => counters(s) === 'Row=0024,Col=001', 'a key');
    assert.deepEqual(requests.filter((u) => !u.startsWith('data:')), [testPage]);
    const text = await page.evaluate(() => ({
      label: document.getElementById('label-1')?.nextSibling?.textContent ?? document.getElementById('label-1')?.parentElement.textContent,
      red: [...document.querySelectorAll('#selfdoc-text span')].find((s) => s.textContent === 'red')?.style.color,
      command: document.getElementById('selfdoc-text').textContent.includes('echo hello'),
      title: document.title,
    }));
    assert.ok(text.label.includes('Label one at line 40'), text.label);
    assert.equal(text.red, 'rgb(255, 255, 85)');
    assert.equal(text.command, false, 'commands are not text');
    assert.equal(text.title, 'Browser test');
    await page.close();
  });

  test('Ctrl+\\, Ctrl+], Ctrl+6 and Ctrl+- type 1Ch-1Fh into a prompt, as in the terminal', async () => {
    const page = await open(testPage);
    await type(page, ['f']);
    await until(page, (s) => s.text[24].startsWith('Enter string:'), 'the find prompt');
    for (const key of ['Backslash', 'BracketRight', 'Digit6', 'Minus']) {
      await page.keyboard.down('Control');
      await page.keyboard.press(key);
      await page.keyboard.up('Control');
    }
    await until(page, (s) => s.text.some((row) => row.includes('\u221f\u2194\u25b2\u25bc')), 'the four glyphs in the field');
    await page.close();
  });

  test('after the end a line below the screen says a key or a tap starts it again', async () => {
    const page = await open(testPage);
    const endedLine = () => page.evaluate(() => {
      const el = document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.ended');
      const screen = document.querySelector('selfdoc-viewer').shadowRoot.querySelector('.screen');
      return { hidden: el.hidden, text: el.textContent, below: el.getBoundingClientRect().top >= screen.getBoundingClientRect().bottom };
    });
    assert.equal((await endedLine()).hidden, true);
    await type(page, ['Escape']);
    await until(page, (s) => s.ended, 'the end');
    const shown = await endedLine();
    assert.equal(shown.hidden, false);
    assert.equal(shown.below, true, 'outside the 80 x 25 cells');
    assert.match(shown.text, /ended.*key or tap/);
    await type(page, ['PageDown']);
    await until(page, (s) => !s.ended, 'started again');
    assert.equal((await endedLine()).hidden, true);
    await page.close();
  });

  test('a page opened from disk that loads its document by URL says how to serve it', async () => {
    const html = join(work, 'by-url.html');
    writeFileSync(html, `<!DOCTYPE html><script src="${pathToFileURL(join(build, 'web', 'selfdoc-viewer.js')).href}"></script>` +
      '<selfdoc-viewer src="test.sdoc"></selfdoc-viewer>');
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      addEventListener('selfdoc-error', (e) => { window.selfdocError = e.detail.message; });
    });
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction(() => window.selfdocError !== undefined);
    const message = await page.evaluate(() => window.selfdocError);
    assert.match(message, /^cannot load test\.sdoc: a page opened from disk cannot load other files: serve the page over HTTP, or make a self-contained page with selfdoc-make --html$/);
    await page.close();
  });

  test('the page works within its content security policy, which blocks any request elsewhere', async () => {
    const page = await browser.newPage();
    const refusals = [];
    page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) refusals.push(m.text()); });
    await page.evaluateOnNewDocument(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation',
        (e) => window.violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
    });
    const downloads = join(work, 'policy-downloads');
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.goto(testPage);
    // The inlined WebAssembly runs, keys move the view, T offers a download.
    await page.waitForFunction(() => document.querySelector('selfdoc-viewer').screen().text[24].startsWith('Esc=Quit'));
    await page.evaluate(() => document.querySelector('selfdoc-viewer').focus());
    await type(page, ['PageDown']);
    await until(page, (s) => counters(s) === 'Row=0024,Col=001', 'a key');
    await type(page, ['t']);
    await until(page, (s) => s.text[5].startsWith('  ENTER:'), 'the name prompt');
    await page.keyboard.type('kept.txt');
    await type(page, ['Enter']);
    const deadline = Date.now() + 5000;
    while (!existsSync(join(downloads, 'kept.txt')) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(join(downloads, 'kept.txt')), 'the download');
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    assert.deepEqual(refusals, []);
    // A request to another origin, made from the page, is blocked and
    // reported: a policy that is not in force would report nothing.
    await page.evaluate(() => {
      fetch('https://example.invalid/probe').catch(() => {});
      new Image().src = 'https://example.invalid/probe.png';
    });
    await page.waitForFunction(() => window.violations.length >= 2, { timeout: 5000 });
    assert.deepEqual((await page.evaluate(() => window.violations)).sort(),
      ['connect-src https://example.invalid/probe', 'img-src https://example.invalid/probe.png']);
    for (const probe of ['https://example.invalid/probe', 'https://example.invalid/probe.png'])
      assert.ok(refusals.some((r) => r.includes(`'${probe}'`)), `${probe} in ${refusals.join('\n')}`);
    await page.close();
  });

  test('an inline script or a javascript: link put into the page is refused, and the viewer runs', async () => {
    const page = await openRecordingRefusals(writeInjected(join(work, 'test.html'), join(work, 'injected.html')));
    await page.waitForFunction(() => document.querySelector('selfdoc-viewer').screen().text[24].startsWith('Esc=Quit'));
    await page.evaluate(() => document.querySelector('selfdoc-viewer').focus());
    await type(page, ['PageDown']);
    await until(page, (s) => counters(s) === 'Row=0024,Col=001', 'a key');
    assert.equal(await page.evaluate(() => document.getElementById('selfdoc-text').open), false,
      'the page\'s first script ran');
    await assertInjectedRefused(page);
    await page.close();
  });

  test('a link into the document opens the viewer at the line or label it names', async () => {
    const cases = [
      { hash: '#line-45', top: 'Line 45', counters: 'Row=0045,Col=001' },
      { hash: '#label-1', top: 'Label one at line 40', counters: 'Row=0040,Col=001' },
    ];
    for (const c of cases) {
      const page = await open(testPage + c.hash);
      const s = await until(page, (s) => counters(s) === c.counters, c.hash);
      assert.equal(rowText(s, 1), c.top, c.hash);
      await page.close();
    }
    // A link followed later, and a second line after the first: the field
    // keeps no digit of the number before.
    const page = await open(testPage);
    await page.evaluate(() => { location.hash = '#line-1234'; });
    await until(page, (s) => counters(s) === 'Row=0001,Col=001', 'a line past the end leaves the view');
    await page.evaluate(() => { location.hash = '#line-7'; });
    await until(page, (s) => counters(s) === 'Row=0007,Col=001', 'the second link');
    await page.close();
  });

  test('without script the page shows the text, and the first screen above it', async () => {
    const page = await browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(testPage);
    const shown = await page.evaluate(() => {
      const first = document.querySelector('selfdoc-viewer > .selfdoc-screen');
      return { text: document.getElementById('selfdoc-text').open, screen: first.checkVisibility(),
        row: first.children[1].textContent, width: first.getBoundingClientRect().width,
        room: document.querySelector('selfdoc-viewer').clientWidth };
    });
    assert.equal(shown.text, true);
    assert.equal(shown.screen, true);
    assert.equal(shown.row, 'First line of the test document');
    assert.ok(shown.width <= shown.room, `the screen fits its place: ${shown.width} of ${shown.room}`);
    await page.close();
  });
});

// A site selfdoc-export --site builds from a folder (two documents, one in a
// subfolder, and two files that are none), a zip (a document in a folder of
// it, and a text file) and a document of 12,000 lines, opened from disk.
describe('a site selfdoc-export --site builds', () => {
  const site = join(work, 'site');
  const out = join(site, 'out');
  const outUrl = pathToFileURL(out).href;
  const numbered = (what, count) => Array.from({ length: count }, (_, i) => `${what} line ${i + 1}`);
  const first = numbered('First document', 60);
  first[0] = '~1EFirst document~1F, the one with a label';
  first[29] = '~#3Label three of the first document';
  const third = numbered('Third document', 80);
  third[39] = 'The quixotic word stands on line 40';
  const made = [
    { path: 'library/first.exe', title: 'Site first', lines: first },
    { path: 'library/more/second.exe', title: 'Site second', lines: numbered('Second document', 50), attr: '07' },
    { path: 'zipped/disk/THIRD.EXE', title: 'Site third', lines: third },
    // The most lines an image holds are more than the four digits N takes.
    { path: 'long.exe', title: 'Site long', lines: ['Long document', ...Array(10998).fill(''), 'The farthest xylophone', ...Array(1000).fill('')] },
    // In menu mode from its first line, which takes only the function keys.
    { path: 'menu.exe', title: 'Site menu', lines: ['~/PMenu document: only F1-F10 and Esc are taken here',
      ...numbered('Menu document', 28).slice(1), 'The caf\u00e9 of Stra\u00dfe stands on line 29', ...numbered('Menu tail', 40)] },
    // Written in code page 866, which the site finds by itself.
    { path: 'russian.exe', title: 'Site russian', cp866: true,
      lines: ['Русский документ', ...Array.from({ length: 10 }, (_, i) => `Строка ${i + 2}`), 'Ёж живёт в Москве.',
        ...Array.from({ length: 40 }, (_, i) => `Строка ${i + 13}`)] },
  ];

  before(() => {
    for (const folder of ['library/more', 'zipped/disk']) mkdirSync(join(site, folder), { recursive: true });
    for (const doc of made) {
      const source = join(site, doc.path + '.txt');
      const text = doc.lines.join('\n') + '\n';
      writeFileSync(source, doc.cp866 ? cp866(text) : text);
      execFileSync(make, [source, '-o', join(site, doc.path), '--title', doc.title, ...(doc.attr ? ['--attr', doc.attr] : []),
        ...(doc.cp866 ? ['--cp437'] : [])]);
      rmSync(source);
    }
    writeFileSync(join(site, 'library/notes.txt'), 'Notes, not a document.\n');
    const noise = randomBytes(3000);
    noise[0] = 0x7f;  // never "MZ" by chance
    writeFileSync(join(site, 'library/more/noise.bin'), noise);
    writeFileSync(join(site, 'zipped/disk/README.TXT'), 'Read me.\n');
    execFileSync('zip', ['-qr', join(site, 'disk.zip'), 'disk'], { cwd: join(site, 'zipped') });
    execFileSync(exporter, ['--site', 'out', 'library', 'disk.zip', 'long.exe', 'menu.exe', 'russian.exe'],
      { cwd: site, stdio: ['ignore', 'ignore', 'pipe'] });
  });

  // A tab that records every request and every refusal of the page's
  // content security policy, across the navigations it makes.
  async function visit(path) {
    const page = await browser.newPage();
    page.requests = [];
    page.refusals = [];
    page.errors = [];
    page.on('request', (r) => page.requests.push(r.url()));
    page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) page.refusals.push(m.text()); });
    page.on('pageerror', (e) => page.errors.push(e.message));
    await page.exposeFunction('selfdocPolicyViolation', (v) => page.refusals.push(v));
    await page.evaluateOnNewDocument(() => document.addEventListener('securitypolicyviolation',
      (e) => window.selfdocPolicyViolation(`${e.effectiveDirective} ${e.blockedURI}`)));
    await page.setViewport({ width: 960, height: 720 });
    await page.goto(`${outUrl}/${path}`);
    return page;
  }
  const viewerStarted = (page) => page.waitForFunction(() =>
    document.querySelector('selfdoc-viewer')?.screen?.().text[24].startsWith('Esc=Quit'));
  // Only the site's own files (and the document inline as a data: URL).
  function assertStayedInside(page) {
    const outside = page.requests.filter((u) => !u.startsWith(outUrl + '/') && !u.startsWith('data:'));
    assert.deepEqual(outside, [], 'requests outside the site');
    assert.deepEqual(page.refusals, [], 'content security policy violations');
    assert.deepEqual(page.errors, []);
  }
  // Search results for a word and the line it stands on, once typed.
  async function search(page, word) {
    await page.waitForSelector('#find:not([hidden])');
    await page.$eval('#search', (input) => { input.value = ''; });
    await page.type('#search', word);
    // The shards a query needs load before its results show.
    await page.waitForFunction((typed) => document.getElementById('results').dataset.query === typed, {}, word);
    return page.$$eval('#results li', (items) => items.map((li) => li.textContent));
  }

  const documents = () => JSON.parse(readFileSync(join(out, 'documents.json'), 'utf8')).documents;

  test('the index lists each document with its source, and each file that is none with the reason', async () => {
    const page = await visit('index.html');
    const shown = await page.evaluate(() => ({
      documents: [...document.querySelectorAll('ul.documents > li')].map((li) => ({
        title: li.querySelector('h2').textContent,
        from: li.querySelectorAll('p')[1].textContent,
        page: li.querySelector('h2 a').getAttribute('href'),
        picture: li.querySelector('img').getAttribute('src'),
        file: li.querySelector('a[download]').getAttribute('href'),
      })),
      skipped: [...document.querySelectorAll('ul.skipped > li')].map((li) => li.textContent),
    }));
    assert.deepEqual(shown.documents.map((d) => [d.title, d.from.replace(/;.*/, '')]), [
      ['Site first', 'from library/first.exe'],
      ['Site second', 'from library/more/second.exe'],
      ['Site third', 'from disk.zip, member disk/THIRD.EXE'],
      ['Site long', 'from long.exe'],
      ['Site menu', 'from menu.exe'],
      ['Site russian', 'from russian.exe'],
    ]);
    // The page, the picture and the document's own bytes, each on the site.
    shown.documents.forEach((d, k) => {
      assert.ok(existsSync(join(out, d.page)), d.page);
      assert.ok(readFileSync(join(out, d.picture)).subarray(1, 4).equals(Buffer.from('PNG')), d.picture);
      assert.ok(readFileSync(join(out, d.file)).equals(readFileSync(join(site, made[k].path))), d.file);
    });
    const reasons = Object.fromEntries(shown.skipped.map((s) => s.split(/: (.*)/s).slice(0, 2)));
    assert.deepEqual(Object.keys(reasons).sort(),
      ['disk.zip (disk/README.TXT)', 'library/more/noise.bin', 'library/notes.txt']);
    assert.match(reasons['library/notes.txt'], /text file/);
    assert.match(reasons['disk.zip (disk/README.TXT)'], /text file/);
    assert.match(reasons['library/more/noise.bin'], /not a document/);
    assertStayedInside(page);
    await page.close();
  });

  test('a word of the third document is found, and its result opens the viewer with its line at the top', async () => {
    const page = await visit('index.html');
    assert.deepEqual(await search(page, 'quixotic'), ['Site third line 40']);
    await Promise.all([page.waitForNavigation(), page.click('#results a')]);
    assert.equal(page.url(), `${outUrl}/${documents()[2].page}#line-40`);
    await viewerStarted(page);
    const s = await until(page, (s) => counters(s) === 'Row=0040,Col=001', 'line 40 at the top');
    assert.equal(rowText(s, 1), 'The quixotic word stands on line 40');
    assert.equal(rowText(s, 2), 'Third document line 41');
    assertStayedInside(page);
    await page.close();
  });

  test('a word is found without regard to case or accents, and its result opens a document in menu mode at its line', async () => {
    const page = await visit('index.html');
    for (const typed of ['cafe', 'CAF\u00c9', 'caf\u00e9 strasse', 'Stra\u00dfe'])
      assert.deepEqual(await search(page, typed), ['Site menu line 29'], typed);
    await Promise.all([page.waitForNavigation(), page.click('#results a')]);
    assert.equal(page.url(), `${outUrl}/${documents()[4].page}#line-29`);
    await viewerStarted(page);
    const s = await until(page, (s) => counters(s) === 'Row=0029,Col=001', 'line 29 at the top, in menu mode');
    assert.equal(rowText(s, 1), 'The caf\u00e9 of Stra\u00dfe stands on line 29');
    assertStayedInside(page);
    await page.close();
  });

  test('a Russian document: the index names its code page, a Cyrillic word is found in any case, its page shows Cyrillic', async () => {
    const page = await visit('index.html');
    const about = await page.$$eval('ul.documents > li', (items) => items.map((li) => li.querySelector('p').textContent));
    assert.deepEqual(about.map((p) => p.match(/code page.*/)?.[0] ?? null), [null, null, null, null, null, 'code page 866 (Cyrillic)']);
    for (const typed of ['ЁЖ', 'еж', 'МОСКВЕ', 'ёж моск'])
      assert.deepEqual(await search(page, typed), ['Site russian line 12'], typed);
    await Promise.all([page.waitForNavigation(), page.click('#results a')]);
    assert.equal(page.url(), `${outUrl}/${documents()[5].page}#line-12`);
    await viewerStarted(page);
    const s = await until(page, (s) => counters(s) === 'Row=0012,Col=001', 'line 12 at the top');
    assert.equal(rowText(s, 1), 'Ёж живёт в Москве.');
    assert.equal(rowText(s, 2), 'Строка 13');
    const text = await page.$eval('#selfdoc-text pre', (pre) => pre.textContent);
    assert.ok(text.startsWith('Русский документ\nСтрока 2\n'), text.slice(0, 80));
    assert.equal(await page.$eval('selfdoc-viewer', (v) => v.getAttribute('codepage')), '866');
    assertStayedInside(page);
    await page.close();
  });

  test('a word of no document that names a property of every object is not found either', async () => {
      const page = await visit('index.html');
      assert.deepEqual(await search(page, 'constructor'), ['Not found.']);
      assertStayedInside(page);
      await page.close();
    });

  test('a result on a line past 9,999 opens the viewer at that line', async () => {
      const page = await visit('index.html');
      assert.deepEqual(await search(page, 'xylophone'), ['Site long line 11000']);
      await Promise.all([page.waitForNavigation(), page.click('#results a')]);
      await viewerStarted(page);
      await until(page, (s) => rowText(s, 1) === 'The farthest xylophone', 'line 11000 at the top');
      await page.close();
    });

  test('a link to a label opens the viewer at the label', async () => {
    const page = await visit(`${documents()[0].page}#label-3`);
    await viewerStarted(page);
    const s = await until(page, (s) => counters(s) === 'Row=0030,Col=001', '#label-3');
    assert.equal(rowText(s, 1), 'Label three of the first document');
    assertStayedInside(page);
    await page.close();
  });

  test('the pages load the one viewer script the site holds, and nothing from elsewhere', async () => {
    const viewer = readFileSync(join(out, 'selfdoc-viewer.js'));
    assert.ok(viewer.equals(readFileSync(join(build, 'web', 'selfdoc-viewer.js'))), 'the build\'s viewer');
    for (const doc of documents()) {
      const page = await visit(doc.page);
      await viewerStarted(page);
      assert.deepEqual(page.requests.filter((u) => u.endsWith('.js')), [`${outUrl}/selfdoc-viewer.js`], doc.page);
      assertStayedInside(page);
      await page.close();
    }
    // What the site holds: the viewer once, no page with any of its code,
    // and no name but those the export makes (none from inside the zip).
    const files = readdirSync(out, { recursive: true, withFileTypes: true }).filter((e) => e.isFile())
      .map((e) => join(e.parentPath ?? e.path, e.name).slice(out.length + 1)).sort();
    const stems = documents().map((d) => d.page.replace(/^pages\/(.*)\.html$/, '$1'));
    assert.deepEqual(files, ['.selfdoc-site', '.selfdoc-site-entries', 'documents.json',
      ...stems.map((s) => `files/${s}.exe`), 'index.html', 'index/documents-1.js', 'index/words-1.js',
      ...stems.map((s) => `pages/${s}.html`), ...stems.map((s) => `pictures/${s}.png`), 'search-index.js',
      'selfdoc-viewer.js'].sort());
    // A piece that a document's own bytes give in base64 too (the DOS viewer
    // block every image carries, which the viewer's code holds to write
    // images) says nothing of where the code went: it is left out.
    const documentsBase64 = files.filter((f) => f.startsWith('files/')).map((f) => readFileSync(join(out, f)))
      .flatMap((bytes) => [0, 1, 2].map((k) => bytes.subarray(k).toString('base64')));
    const pieces = Array.from({ length: 7 }, (_, k) => viewer.subarray((k + 1) * viewer.length / 8, (k + 1) * viewer.length / 8 + 64))
      .filter((p) => !documentsBase64.some((d) => d.includes(p.toString())));
    for (const file of files.filter((f) => f !== 'selfdoc-viewer.js')) {
      const bytes = readFileSync(join(out, file));
      assert.ok(pieces.every((p) => !bytes.includes(p)), `${file} carries the viewer's code`);
    }
  });

  test('a page weighs at most its document in base64, its text as HTML and 4 KB', () => {
    for (const doc of documents()) {
      const html = readFileSync(join(out, doc.page), 'utf8');
      const inline = readFileSync(join(out, doc.file)).toString('base64');
      assert.ok(html.includes(`base64,${inline}"`), `${doc.page} carries ${doc.file} inline`);
      const text = /<pre class="selfdoc-text">[\s\S]*?<\/pre>/.exec(html)?.[0];
      assert.ok(text, `${doc.page}: its text as HTML`);
      const excess = Buffer.byteLength(html) - inline.length - Buffer.byteLength(text);
      assert.ok(excess <= 4096, `${doc.page}: ${excess} bytes beyond the document and its text`);
    }
  });

  // Last: the copies it makes stand in the site's folder while it runs.
  test('an inline script or a javascript: link put into a page or the index is refused, and theirs run', async () => {
    const copies = [join(out, 'pages', 'injected.html'), join(out, 'injected-index.html')];
    try {
      const page = await openRecordingRefusals(writeInjected(join(out, documents()[2].page), copies[0]));
      await viewerStarted(page);
      await assertInjectedRefused(page);
      await page.close();
      const index = await openRecordingRefusals(writeInjected(join(out, 'index.html'), copies[1]));
      assert.deepEqual(await search(index, 'quixotic'), ['Site third line 40']);
      await assertInjectedRefused(index);
      await index.close();
    } finally {
      for (const copy of copies) rmSync(copy, { force: true });
    }
  });
});

// A site larger than a page of its index: 450 copies of a small document
// and eight of many words each, enough for the search's words to be cut
// into several shards. The index draws its later pages as it is scrolled,
// lists them as plain pages without script, and a query loads one shard.
describe('the index of a site of many documents', () => {
  const site = join(work, 'many-site');
  const out = join(site, 'out');
  const outUrl = pathToFileURL(out).href;
  let seed = 7;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const word = () => Array.from({ length: 7 }, () => 'abcdefghijklmnopqrstuvwxyz'[Math.floor(random() * 26)]).join('');

  before(() => {
    mkdirSync(join(site, 'in'), { recursive: true });
    writeFileSync(join(site, 'small.txt'), 'A small document\n');
    execFileSync(make, [join(site, 'small.txt'), '-o', join(site, 'small.exe'), '--title', 'Small']);
    for (let n = 1; n <= 450; n++) copyFileSync(join(site, 'small.exe'), join(site, 'in', `${String(n).padStart(3, '0')}.EXE`));
    for (let n = 1; n <= 8; n++) {
      const lines = Array.from({ length: 700 }, () => Array.from({ length: 10 }, word).join(' '));
      if (n === 5) lines[29] = 'The quagmire stands on line 30';
      writeFileSync(join(site, 'words.txt'), lines.join('\n') + '\n');
      execFileSync(make, [join(site, 'words.txt'), '-o', join(site, 'in', `words${n}.exe`), '--title', `Words ${n}`]);
    }
    execFileSync(exporter, ['--site', 'out', 'in'], { cwd: site, stdio: ['ignore', 'ignore', 'pipe'] });
  });

  async function visit(path, { script = true } = {}) {
    const page = await browser.newPage();
    page.requests = [];
    page.errors = [];
    page.on('request', (r) => page.requests.push(r.url()));
    page.on('pageerror', (e) => page.errors.push(e.message));
    await page.setJavaScriptEnabled(script);
    await page.setViewport({ width: 960, height: 720 });
    await page.goto(`${outUrl}/${path}`);
    return page;
  }
  const items = (page) => page.$$eval('ul.documents > li', (li) => li.map((l) => l.id));
  const loaded = (page, pattern) => page.requests.filter((u) => pattern.test(u)).map((u) => u.slice(outUrl.length + 1));

  test('the index shows its first page at once and draws the rest from their data as it is scrolled', async () => {
    const page = await visit('index.html');
    assert.equal((await items(page)).length, 200);
    assert.equal(await page.$eval('#pages', (nav) => nav.hidden), true, 'with script, no pages to go through');
    for (const shown of [400, 458]) {
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      await page.waitForFunction((n) => document.querySelectorAll('ul.documents > li').length >= n, {}, shown);
    }
    const ids = await items(page);
    assert.equal(ids.length, 458);
    assert.equal(new Set(ids).size, 458, 'each document once');
    assert.deepEqual([ids[0], ids[199], ids[200], ids[449]], ['in-001', 'in-200', 'in-201', 'in-450']);
    assert.deepEqual(loaded(page, /\/index\/page-/), ['index/page-2.js', 'index/page-3.js']);
    // A drawn item is the item the plain page holds.
    const drawn = await page.$eval('#in-300', (li) => li.outerHTML);
    const plain = readFileSync(join(out, 'index', 'page-2.html'), 'utf8');
    assert.ok(plain.includes(drawn), drawn);
    assert.deepEqual(page.requests.filter((u) => !u.startsWith(outUrl + '/')), []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('without script, the index lists its first page and goes from page to page', async () => {
    const page = await visit('index.html', { script: false });
    assert.equal((await items(page)).length, 200);
    await Promise.all([page.waitForNavigation(), page.click('#pages a[rel="next"]')]);
    assert.equal(page.url(), `${outUrl}/index/page-2.html`);
    const ids = await items(page);
    assert.deepEqual([ids.length, ids[0]], [200, 'in-201']);
    // Its links go from the site's top, as index.html's do.
    const link = await page.$eval('#in-201 h2 a', (a) => a.href);
    assert.equal(link, `${outUrl}/pages/in-201.html`);
    await Promise.all([page.waitForNavigation(), page.click('#pages a[href="index.html"]')]);
    assert.equal(page.url(), `${outUrl}/index.html`);
    assert.deepEqual(loaded(page, /\.js$/), []);
    await page.close();
  });

  test('a query loads the one shard its word stands in, and the titles of its results', async () => {
    const shards = readdirSync(join(out, 'index')).filter((f) => /^words-\d+\.js$/.test(f));
    assert.ok(shards.length >= 3, `${shards.length} shards`);
    const page = await visit('index.html');
    await page.waitForSelector('#find:not([hidden])');
    assert.deepEqual(loaded(page, /\/index\/(words|documents)-/), [], 'nothing of the search before a query');
    await page.type('#search', 'quagmire');
    await page.waitForFunction(() => document.getElementById('results').dataset.query === 'quagmire');
    assert.deepEqual(await page.$$eval('#results li', (li) => li.map((l) => l.textContent)), ['Words 5 line 30']);
    const words = loaded(page, /\/index\/words-/);
    assert.equal(new Set(words).size, 1, words.join(' '));
    assert.deepEqual(loaded(page, /\/index\/documents-/), ['index/documents-1.js']);
    // A prefix of one letter reaches every shard whose words begin with it.
    await page.$eval('#search', (input) => { input.value = ''; });
    await page.type('#search', 'q');
    await page.waitForFunction(() => document.getElementById('results').dataset.query === 'q');
    const results = await page.$$eval('#results li', (li) => li.map((l) => l.textContent));
    assert.deepEqual(results.map((r) => r.replace(/ line \d+$/, '')), Array.from({ length: 8 }, (_, k) => `Words ${k + 1}`));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
