// Takes doc/tour-browser.png: the tour as self-displaying HTML (build/tour.html)
// in headless Chromium, on its page of tilde markup (colours among it).
//   node tools/browser_screenshot.mjs [BUILD_DIR]
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(join(here, '..', 'web', 'package.json'))('puppeteer-core');
const build = resolve(process.argv[2] || 'build');
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  // Chromium starts as root only without its sandbox; a user keeps it.
  args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu'] });
const page = await browser.newPage();
await page.setViewport({ width: 900, height: 620 });
await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);  // blink held still
await page.goto(pathToFileURL(join(build, 'tour.html')).href);
await page.waitForFunction(() => document.querySelector('selfdoc-viewer').screen().text[24].trim() !== '');
await page.evaluate(() => document.querySelector('selfdoc-viewer').focus());
await page.keyboard.press('F7');
await page.waitForFunction(() => document.querySelector('selfdoc-viewer').screen().text[1].includes('Tilde markup'));
await new Promise((r) => setTimeout(r, 100));
await page.screenshot({ path: join(here, '..', 'doc', 'tour-browser.png') });
await browser.close();
