// The <selfdoc-viewer> element: a document image (or a self-displaying
// executable) shown on the viewer's 80 x 25 screen, as rows of real text in
// the VGA's colours. Each element runs its own instance of the viewer's
// WebAssembly (createSelfdocModule, from the same bundle): one instance
// cannot run two viewers under Asyncify. The bytes show as the glyphs of a
// DOS code page: the codepage attribute's (437, 866, ...), else the one a
// self-displaying executable records, else 437, the PC's own. What the
// viewer knows (the screen's size and rows, the keys, the key help, the
// glyphs) the element asks the module; it holds none of it itself.

// The page's names of the keys that are no character, as the PC keyboard
// names them; the module gives each its (scan code, character) pair.
const pcKeyNames = {
  ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', PageUp: 'PgUp', PageDown: 'PgDn',
  Home: 'Home', End: 'End', Insert: 'Ins', Delete: 'Del', Escape: 'Esc', Enter: 'Enter', Backspace: 'Backspace',
  F1: 'F1', F2: 'F2', F3: 'F3', F4: 'F4', F5: 'F5', F6: 'F6', F7: 'F7', F8: 'F8', F9: 'F9', F10: 'F10',
};

// The key strip of devices without a keyboard: keys by the PC keyboard's
// names, or (help) by the word of the viewer's key help that names them.
const stripKeys = [
  ['Esc', { name: 'Esc' }], ['\u2191', { name: 'Up' }], ['\u2193', { name: 'Down' }],
  ['PgUp', { name: 'PgUp' }], ['PgDn', { name: 'PgDn' }], ['Home', { name: 'Home' }],
  ['End', { name: 'End' }], ['\u2190', { name: 'Left' }], ['\u2192', { name: 'Right' }],
  ['F', { help: 'F', typing: true }], ['C', { help: 'C' }], ['N', { help: 'N', typing: true }],
  ['T', { help: 'T', typing: true }], ['Enter', { name: 'Enter' }],
  ...Array.from({ length: 10 }, (_, i) => ['F' + (i + 1), { name: 'F' + (i + 1) }]),
  ['\u2328', { typing: true }],
];

const styles = `
:host { display: block; position: relative; outline: none; background: #000; }
:host(:focus-visible) { box-shadow: 0 0 0 2px #55ffff; }
.screen, .probe { font-family: "DejaVu Sans Mono", "Cascadia Mono", Consolas, "Liberation Mono", Menlo,
  "Noto Sans Mono", monospace; font-variant-emoji: text; font-kerning: none; font-variant-ligatures: none; }
.screen { position: relative; line-height: 1.2; white-space: pre; color: #aaaaaa; background: #000;
  touch-action: pinch-zoom; overflow: hidden; cursor: default; }
.row { display: block; height: 1.2em; }
.row > span { display: inline-block; height: 1.2em; vertical-align: top; }
.g { display: inline-block; width: 1ch; text-align: center; overflow: visible; }
${Array.from({ length: 16 }, (_, i) => `.f${i} { color: var(--vga-${i}); }`).join('\n')}
${Array.from({ length: 8 }, (_, i) => `.b${i} { background: var(--vga-${i}); }`).join('\n')}
/* The PC's blink (periods of 0.457 s for text, 0.229 s for the cursor) as
   opacity. At rest the compositor animates it by itself: the page makes no
   style recalculation for it. While keys come it is a slow timer turning
   two classes (.timed): an animation keeps the compositor making a frame
   at every tick of the display, which a key's frame would wait for.
   Blinking text is the inside of its run, so that the run's background
   stays. */
.k { display: inline-block; height: 1.2em; vertical-align: top;
  animation: blink 0.457s step-end var(--text-phase, 0s) infinite; }
@keyframes blink { 50% { opacity: 0; } }
.cursor { position: absolute; height: 0.15em; width: 1ch; pointer-events: none;
  animation: blink 0.229s step-end var(--cursor-phase, 0s) infinite; }
.timed .k, .timed .cursor { animation: none; }
@media (prefers-reduced-motion: no-preference) { .text-off .k, .cursor-off .cursor { opacity: 0; } }
@media (prefers-reduced-motion: reduce) { .k, .cursor { animation: none; } }
.message { font: 14px system-ui, sans-serif; color: #ffff55; background: #0000aa; padding: 0.5em; }
.ended { font: 14px system-ui, sans-serif; color: #aaaaaa; background: #000; padding: 0.3em 0.5em; }
.strip { display: none; flex-wrap: wrap; gap: 4px; padding: 4px; background: #222; }
:host([keystrip="show"]) .strip { display: flex; }
@media (hover: none) and (pointer: coarse) { :host(:not([keystrip="hide"])) .strip { display: flex; } }
.strip button { font: 16px system-ui, sans-serif; min-width: 2.6em; min-height: 2.4em; color: #000;
  background: #aaaaaa; border: 1px solid #555; border-radius: 4px; }
.typing { position: absolute; left: 0; bottom: 0; width: 1px; height: 1px; opacity: 0; border: 0; padding: 0; }
.probe { position: absolute; visibility: hidden; font-size: 100px; white-space: pre; }
[hidden] { display: none !important; }
`;

// The blink's timer: a step is half the cursor's period, a quarter of the
// text's; it runs while keys come and for a while after the last.
const blinkStepMs = 457 / 4;
const blinkRestMs = 1500;

// Whole rows in a distance measured in rows, towards zero; a hair short of
// a whole row (rounding in the layout) counts as the row.
const wholeRows = (x) => Math.sign(x) * Math.floor(Math.abs(x) + 1e-3);

class SelfdocViewer extends HTMLElement {
  static get observedAttributes() { return ['src', 'codepage']; }

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    // A page may give the viewer's first screen as a child in slot
    // "screen", drawn before the viewer runs (as self-displaying HTML does):
    // it stands in for the screen until the viewer draws its own.
    root.innerHTML = `<style>${styles}</style><div class="message" hidden></div><slot name="screen"></slot>` +
      `<div class="screen" part="screen"></div><div class="ended" part="ended" hidden>` +
      `The document has ended. Press a key or tap the screen to start it again.</div>` +
      `<div class="strip" part="keystrip"></div><input class="typing" aria-hidden="true" tabindex="-1" ` +
      `autocomplete="off" autocapitalize="off" autocorrect="off" spellcheck="false">`;
    this._screenEl = root.querySelector('.screen');
    this._placeholder = root.querySelector('slot');
    this._message = root.querySelector('.message');
    this._endedEl = root.querySelector('.ended');
    this._typing = root.querySelector('.typing');
    this._rowEls = [];  // made once the module has said how many rows the screen has
    this._cursorEl = document.createElement('div');
    this._cursorEl.className = 'cursor';
    this._cursorEl.hidden = true;
    this._screenEl.append(this._cursorEl);
    this._probe = document.createElement('span');
    this._probe.className = 'probe';
    this._probe.textContent = '0'.repeat(10);
    root.append(this._probe);

    this._pc = null;       // what the module says of the viewer's screen and keys
    this._shown = null;    // the cells the page shows
    this._shownRows = [];
    this._cursor = { row: 0xff, col: 0xff };
    this._run = null;      // the viewer instance now showing
    this._shownRun = null; // the instance whose screen the page has drawn
    this._ended = false;   // the viewer ended: the next key or tap starts it again
    this._document = null; // the image's bytes, kept for a restart
    this._rowHeight = 16;
    this._cellWidth = 8;
    this._wheel = 0;
    this._touchY = null;
    this._pointerAt = null;
    this._openSerial = 0;
    this._blinkTimer = 0;
    this._activeUntil = 0;
    this._loadSerial = 0;
    this._recordedPage = 0; // the code page the file records, 0 for none
    this._glyphTables = new Map(); // code page -> each byte's glyph, as the module gives them
    this._warnedPage = null;

    this._buildStrip(root.querySelector('.strip'));
    this.addEventListener('keydown', (e) => this._onKeyDown(e));
    this._screenEl.addEventListener('wheel', (e) => this._onWheel(e), { passive: false });
    this._screenEl.addEventListener('touchstart', (e) => { this._touchY = e.touches[0].clientY; }, { passive: true });
    this._screenEl.addEventListener('touchmove', (e) => this._onTouchMove(e), { passive: false });
    this._screenEl.addEventListener('pointerdown', (e) => { this._pointerAt = [e.clientX, e.clientY]; });
    this._screenEl.addEventListener('click', (e) => this._onClick(e));
    this._typing.addEventListener('input', () => this._onTyping());
    this._placeholder.addEventListener('slotchange', () => this._showPlaceholder());
  }

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    if (!this.hasAttribute('role')) this.setAttribute('role', 'application');
    if (!this.hasAttribute('aria-roledescription')) this.setAttribute('aria-roledescription', 'document viewer');
    // Measured once the browser has laid the page out, never here: a page
    // may still hold much text open below the element (as self-displaying
    // HTML does until its script has run), which a measurement now would
    // lay out first.
    this._resizer = new ResizeObserver(() => this._fit());
    this._resizer.observe(this);
    this._showPlaceholder();
    this._onHashChange = () => { if (this._readySent && this.hasAttribute('links')) this._followLink(); };
    addEventListener('hashchange', this._onHashChange);
  }

  disconnectedCallback() {
    removeEventListener('hashchange', this._onHashChange);
    if (this._resizer) this._resizer.disconnect();
    this._activeUntil = 0;
  }

  attributeChangedCallback(name, old, value) {
    if (name === 'src' && value && value !== old) this._load(value);
    if (name === 'codepage' && value !== old) this._useCodePage();
  }

  get src() { return this.getAttribute('src') || ''; }
  set src(value) { this.setAttribute('src', value); }

  // The code page the bytes show in, as a number; setting it sets the
  // codepage attribute.
  // Before the module has come, what the attribute asks, else null.
  get codePage() { return this._codePage || this._pageAsked() || this._recordedPage || this._pc?.codePage || null; }
  set codePage(value) { this.setAttribute('codepage', String(value)); }

  // Shows a document from its bytes (an ArrayBuffer, a typed array or a
  // Blob, as a dropped file gives): a document image or a self-displaying
  // executable. Resolves once it is running; rejects with the reason when
  // the bytes are no document.
  async open(bytes) {
    if (bytes instanceof Blob) bytes = await bytes.arrayBuffer();
    const file = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes.buffer ? bytes.buffer : bytes,
      bytes.byteOffset || 0, bytes.byteLength);
    const serial = ++this._openSerial;
    const run = await this._newRun();
    if (serial !== this._openSerial) return;
    const image = this._imageOf(run, file);
    const problem = typeof image === 'string' ? image : this._loadInto(run, image);
    if (problem) {
      this._fail(problem);
      throw new Error(problem);
    }
    this._document = image;
    this._recordedPage = run.module._selfdoc_bound_code_page();
    this._useCodePage();
    this._start(run);
  }

  // The screen as the page shows it: the rows' text, each cell's attribute,
  // the cursor, and whether the viewer has ended; no rows before the module
  // has come.
  screen() {
    const text = [], attributes = [];
    const { rows, columns } = this._pc || { rows: 0, columns: 0 };
    for (let r = 0; r < rows; r++) {
      let line = '';
      const attrs = [];
      for (let c = 0; c < columns; c++) {
        const at = (r * columns + c) * 2;
        line += this._glyphs ? this._glyphs[this._shown[at]] : String.fromCharCode(this._shown[at]);
        attrs.push(this._shown[at + 1]);
      }
      text.push(line);
      attributes.push(attrs);
    }
    return { text, attributes, cursor: { row: this._cursor.row, col: this._cursor.col }, ended: this._ended };
  }

  // ---- Loading and running ----

  // A later src, or bytes opened meanwhile, win over this one.
  async _load(src) {
    const serial = ++this._loadSerial;
    const opens = this._openSerial;
    let bytes;
    try {
      const inline = /^data:[^,]*;base64,/i.exec(src);
      if (inline) {
        const b = atob(src.slice(inline[0].length));
        bytes = new Uint8Array(b.length);
        for (let i = 0; i < b.length; i++) bytes[i] = b.charCodeAt(i);
      } else {
        const response = await fetch(src);
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
        bytes = new Uint8Array(await response.arrayBuffer());
      }
    } catch (e) {
      // A page opened from disk may not fetch other files.
      const fromDisk = location.protocol === 'file:' && new URL(src, location.href).protocol === 'file:';
      const why = fromDisk ? 'a page opened from disk cannot load other files: serve the page over HTTP, ' +
        'or make a self-contained page with selfdoc-make --html' : e.message;
      if (serial === this._loadSerial) this._fail(`cannot load ${src}: ${why}`);
      return;
    }
    if (serial !== this._loadSerial || opens !== this._openSerial) return;
    await this.open(bytes).catch(() => {});  // told by the selfdoc-error event
  }

  _fail(why) {
    this._message.textContent = why;
    this._message.hidden = false;
    this.dispatchEvent(new CustomEvent('selfdoc-error', { detail: { message: why }, bubbles: true, composed: true }));
  }

  // The image inside the file (a self-displaying executable carries it
  // after the viewer), or a string saying why there is none.
  _imageOf(run, file) {
    const m = run.module;
    // The module looks at the file's first four and last sixteen bytes.
    const buffer = m._selfdoc_buffer();
    m.HEAPU8.set(file.subarray(0, 4), buffer);
    if (file.length >= 16) m.HEAPU8.set(file.subarray(file.length - 16), buffer + 4);
    const at = m._selfdoc_find_bound(file.length);
    if (at === -1) return 'not a document: a program with no document bound to it';
    if (at >= 0) return file.subarray(at, file.length - 16);
    // A plain image's own fields say how much of it counts, as the command
    // line reads it: bytes past the largest image never do.
    return file.subarray(0, Math.min(file.length, m._selfdoc_buffer_size()));
  }

  // A fresh module instance with its own page side.
  async _newRun() {
    const host = new PageSide(this);
    const module = await createSelfdocModule({ host });
    const run = { module, host };
    host.run = run;
    if (!this._glyphs) this._learnPc(module);
    return run;
  }

  // What the module knows of the PC and the viewer, taken once: the
  // screen's size, the VGA's colours, the keys and the key help; the glyphs
  // of a code page when it is first shown. The rows are made here.
  _learnPc(module) {
    const pc = {
      columns: module._selfdoc_screen_columns(), rows: module._selfdoc_screen_rows(),
      statusRow: module._selfdoc_status_row(), pageStep: module._selfdoc_page_step(),
      codePage: module._selfdoc_pc_code_page(), codePages: [], keyHelp: new Map(),
    };
    for (let i = 0; i < module._selfdoc_code_page_count(); i++) pc.codePages.push(module._selfdoc_code_page_number(i));
    // Longer names in any case; one letter only as a capital.
    for (let i = 0; i < module._selfdoc_key_help_count(); i++)
      pc.keyHelp.set(module.UTF8ToString(module._selfdoc_key_help_word(i)).toUpperCase(), module._selfdoc_key_help_key(i));
    this._pc = pc;
    this._shown = new Uint8Array(pc.columns * pc.rows * 2);
    this._shownRows = new Array(pc.rows).fill(false);
    for (let r = 0; r < pc.rows; r++) {
      const row = document.createElement('div');
      row.className = 'row';
      this._screenEl.insertBefore(row, this._cursorEl);
      this._rowEls.push(row);
    }
    // Fitted now, before the viewer's first screen can show: it takes the
    // place of a first screen the page carries at the same size.
    this._fit();
    this._pcModule = module;
    this._useCodePage();
    for (let i = 0; i < 16; i++)
      this._screenEl.style.setProperty(`--vga-${i}`, '#' + module._selfdoc_vga_colour(i).toString(16).padStart(6, '0'));
    this._namedKeys = new Map();
    for (let i = 0; i < module._selfdoc_named_key_count(); i++)
      this._namedKeys.set(module.UTF8ToString(module._selfdoc_named_key_name(i)), module._selfdoc_named_key(i));
    this._keyOfByte = (byte) => module._selfdoc_key_for_byte(byte);
    this._altKey = (letter) => module._selfdoc_alt_key(letter);
    this._ctrlKey = (ch) => module._selfdoc_ctrl_key(ch.charCodeAt(0));
  }

  // The code page the attribute names, if it names one the module knows (a
  // number of digits alone); else null, and a warning once for each wrong
  // value. Before the module has come, what the attribute names.
  _pageAsked() {
    const value = this.getAttribute('codepage');
    if (value === null) return null;
    const number = /^\s*[0-9]{3}\s*$/.test(value) ? Number(value) : NaN;
    if (!this._pcModule) return Number.isNaN(number) ? null : number;
    if (!Number.isNaN(number) && this._pcModule._selfdoc_glyph_in(number, 0) >= 0) return number;
    if (this._warnedPage !== value) {
      this._warnedPage = value;
      console.warn(`<selfdoc-viewer>: codepage="${value}" is none of the code pages it knows ` +
        `(${this._pc.codePages.join(', ')}); the document shows in code page ${this._pc.codePage}`);
    }
    return null;
  }

  // Shows the bytes in the code page now asked for (the attribute's, else
  // the file's, else 437): the module's glyphs of it, and the screen drawn
  // again in them.
  _useCodePage() {
    if (!this._pcModule) return;
    const page = this._pageAsked() || this._recordedPage || this._pc.codePage;
    if (page === this._codePage) return;
    let table = this._glyphTables.get(page);
    if (!table) {
      const glyphs = [], cells = [], bytesOf = new Map();
      for (let b = 0; b < 256; b++) {
        const code = this._pcModule._selfdoc_glyph_in(page, b);
        const g = String.fromCodePoint(code);
        glyphs.push(g);
        // Glyphs some systems draw as emoji, asked for as text.
        cells.push(this._pcModule._selfdoc_has_emoji_form(code) ? g + '\ufe0e' : g);
        // NUL shows as a blank too, but typing a blank is the space.
        if (b !== 0 && !bytesOf.has(g)) bytesOf.set(g, b);
      }
      table = { glyphs, cells, bytesOf };
      this._glyphTables.set(page, table);
    }
    this._codePage = page;
    this._glyphs = table.glyphs;
    this._cells = table.cells;
    this._bytesOf = table.bytesOf;
    for (let r = 0; r < this._pc.rows; r++) if (this._shownRows[r]) this._drawRow(r);
  }

  // The image into the instance's buffer, checked: null, or why it is no
  // document image.
  _loadInto(run, image) {
    const m = run.module;
    m.HEAPU8.set(image, m._selfdoc_buffer());
    const problem = m._selfdoc_load(image.length);
    return problem === 0 ? null : m.UTF8ToString(problem);
  }

  // Runs the loaded image in this instance.
  _start(run) {
    if (this._run) this._run.host.dead = true;
    this._run = run;
    this._ended = false;
    this._endedEl.hidden = true;
    this._message.hidden = true;
    const m = run.module;
    m.ccall('selfdoc_run', 'number', [], [], { async: true }).then(() => {
      if (run.host.dead) return;
      // The last screen is drawn before the end is told.
      if (this._frame) cancelAnimationFrame(this._frame);
      this._paint();
      this._ended = true;
      this._endedEl.hidden = false;
      this.dispatchEvent(new CustomEvent('selfdoc-end', { bubbles: true, composed: true }));
    });
  }

  // After the end the next key or tap starts the document again from the
  // top, in a fresh instance: as running it again on DOS.
  async _restart() {
    if (!this._document || this._restarting) return;
    this._restarting = true;
    try {
      const run = await this._newRun();
      if (!this._loadInto(run, this._document)) this._start(run);
    } finally {
      this._restarting = false;
    }
  }

  // Brings line n (from 1) to the top of the window, as N and the number
  // typed at its prompt do, in every document, menu mode too (which takes
  // only the function keys): the page asks the viewer for the line beside
  // the keys, in their order. False when n is no line number.
  showLine(n) {
    if (!Number.isInteger(n) || n < 1 || !this._run) return false;
    this._timeBlink();
    if (this._ended) return false;
    this._run.host.pushLine(n);
    return true;
  }

  // Jumps to label d (a digit) as its function key does: F1-F9, F10 for 0.
  showLabel(d) {
    if (!/^[0-9]$/.test(String(d)) || !this._namedKeys) return false;
    this._press(this._namedKeys.get('F' + (Number(d) === 0 ? 10 : Number(d))));
    return true;
  }

  // A key for the viewer: scan code and character packed as one number.
  _press(packed) {
    this._timeBlink();
    if (this._ended) return this._restart();
    if (this._run) this._run.host.pushKey(packed);
  }

  // A key by the PC keyboard's name ({ name }) or by its key help word ({ help }).
  _keyOf(key) {
    if (!this._namedKeys) return null;
    return (key.name ? this._namedKeys.get(key.name) : this._pc.keyHelp.get(key.help)) ?? null;
  }

  // ---- Drawing ----

  // The font size that puts the screen's columns across the element's
  // width. Called when the layout is fresh: it reads it before it writes,
  // and the row's height follows from the font size, so that nothing is
  // laid out again. Once the module has said how wide the screen is.
  _fit() {
    if (!this._pc) return;
    const columns = this._pc.columns;
    const width = this.clientWidth || 640;
    const advance = this._probe.getBoundingClientRect().width / 10 / 100 || 0.6;
    const size = Math.max(4, width / (columns * advance));
    this._screenEl.style.fontSize = size + 'px';
    for (const el of this._placeholder.assignedElements()) el.style.fontSize = size + 'px';
    this._cellWidth = advance * size;
    this._rowHeight = 1.2 * size;
    this._placeCursor();
  }

  // Called by the viewer before each wait: the page draws at its next frame,
  // but a run's first screen at once, so that the frame being made shows it.
  _shownFrom(run, cells, row, col) {
    this._pending = { run, cells, row, col };
    if (!this._shownRun || this._shownRun !== run) {
      this._shownRun = run;
      if (this._frame) cancelAnimationFrame(this._frame);
      this._paint();
    } else if (!this._frame) {
      this._frame = requestAnimationFrame(() => this._paint());
    }
  }

  _paint() {
    this._frame = 0;
    const p = this._pending;
    if (!p || p.run !== this._run) return;
    const memory = p.run.module.HEAPU8;
    const { rows, columns } = this._pc;
    for (let r = 0; r < rows; r++) {
      const from = p.cells + r * columns * 2;
      const at = r * columns * 2;
      let same = this._shownRows[r];
      for (let i = 0; same && i < columns * 2; i++) same = memory[from + i] === this._shown[at + i];
      if (same) continue;
      this._shown.set(memory.subarray(from, from + columns * 2), at);
      this._shownRows[r] = true;
      this._drawRow(r);
    }
    this._cursor = { row: p.row, col: p.col };
    this._placeCursor();
    if (!this._readySent) {
      this._readySent = true;
      this._showPlaceholder();
      this.dispatchEvent(new CustomEvent('selfdoc-ready', { bubbles: true, composed: true }));
      if (this.hasAttribute('links')) this._followLink();
    }
  }

  // With the attribute links, the page's own address says where to open:
  // #line-120 or #label-3, on the first screen and whenever it changes.
  _followLink() {
    const link = /^#(line|label)-([0-9]+)$/.exec(location.hash);
    if (link && link[1] === 'line') this.showLine(Number(link[2]));
    if (link && link[1] === 'label') this.showLabel(link[2]);
  }

  // One span per run of one attribute (blinking text inside it); glyphs
  // beyond ASCII each hold their own cell, so that a glyph from a fallback
  // font cannot move the grid.
  _drawRow(r) {
    const el = this._rowEls[r];
    const columns = this._pc.columns;
    const parts = [];
    let c = 0;
    while (c < columns) {
      const attr = this._shown[(r * columns + c) * 2 + 1];
      const outer = document.createElement('span');
      outer.className = `f${attr & 15} b${(attr >> 4) & 7}`;
      let span = outer;
      if (attr & 0x80) {
        span = document.createElement('span');
        span.className = 'k';
        outer.append(span);
      }
      let text = '';
      const flush = () => { if (text) { span.append(text); text = ''; } };
      while (c < columns && this._shown[(r * columns + c) * 2 + 1] === attr) {
        const g = this._glyphs[this._shown[(r * columns + c) * 2]];
        const code = g.codePointAt(0);
        if (code < 0x7f) {
          text += g;
        } else {
          flush();
          const cell = document.createElement('span');
          cell.className = 'g';
          cell.textContent = this._cells[this._shown[(r * columns + c) * 2]];
          span.append(cell);
        }
        c++;
      }
      flush();
      parts.push(outer);
    }
    el.replaceChildren(...parts);
  }

  // Until the viewer has drawn, a first screen given in the slot shows in
  // the screen's place (the same cells at the same size); from then on only
  // the viewer's.
  _showPlaceholder() {
    const standing = !this._readySent && this._placeholder.assignedElements().length > 0;
    this._placeholder.hidden = !standing;
    this._screenEl.hidden = standing;
  }

  _placeCursor() {
    const { row, col } = this._cursor;
    const el = this._cursorEl;
    const { rows, columns } = this._pc || { rows: 0, columns: 0 };
    if (row >= rows || col >= columns) {
      el.hidden = true;
      return;
    }
    const attr = this._shown[(row * columns + col) * 2 + 1];
    el.hidden = false;
    el.style.left = col * this._cellWidth + 'px';
    el.style.top = (row + 1) * this._rowHeight - 0.2 * this._rowHeight + 'px';
    el.style.background = `var(--vga-${attr & 15})`;
  }

  // The blink on the timer, from now until a while after the last key.
  _timeBlink() {
    this._activeUntil = performance.now() + blinkRestMs;
    if (this._blinkTimer) return;
    this._screenEl.classList.add('timed');
    this._blinkStep();
  }

  // One step of the timed blink, in phase with the animations; after the
  // last key's while, the animations again, taking up the same phase.
  _blinkStep() {
    const now = performance.now(), screen = this._screenEl;
    if (now >= this._activeUntil || !this.isConnected) {
      this._blinkTimer = 0;
      screen.style.setProperty('--text-phase', -(now % (4 * blinkStepMs)) + 'ms');
      screen.style.setProperty('--cursor-phase', -(now % (2 * blinkStepMs)) + 'ms');
      screen.classList.remove('timed', 'cursor-off', 'text-off');
      return;
    }
    const step = Math.floor(now / blinkStepMs + 1e-3) % 4;
    screen.classList.toggle('cursor-off', step % 2 === 1);
    screen.classList.toggle('text-off', step >= 2);
    this._blinkTimer = setTimeout(() => this._blinkStep(), blinkStepMs - now % blinkStepMs);
  }

  // ---- Input ----

  // The (scan code, character) pair the US PC keyboard gives for this key (as
  // a terminal's keys give it), or null for keys the page keeps (Tab, Meta,
  // browser keys).
  _keyFromEvent(e) {
    if (e.metaKey || e.isComposing || !this._namedKeys) return null;
    const ctrl = e.ctrlKey && !e.altKey, alt = e.altKey && !e.ctrlKey;
    if (e.key in pcKeyNames) return ctrl || alt ? null : this._namedKeys.get(pcKeyNames[e.key]);
    const letter = /^Key([A-Z])$/.exec(e.code || '');
    if (ctrl) {
      // Ctrl+\, Ctrl+], Ctrl+6 (^) and Ctrl+- (_) type 1Ch-1Fh, as on a terminal.
      const control = { Backslash: '\\', BracketRight: ']', Digit6: '^', Minus: '_' }[e.code];
      if (control) return this._ctrlKey(control);
      if (!letter) return null;
      // Ctrl+C copies what is selected.
      if (letter[1] === 'C' && String(getSelection()) !== '') return null;
      return this._ctrlKey(letter[1]);
    }
    if (alt) return letter ? this._altKey(letter[1].toLowerCase().charCodeAt(0)) : null;
    if ([...e.key].length !== 1) return null;
    const byte = this._bytesOf && this._bytesOf.get(e.key);
    if (byte === undefined || byte < 0x20) return null;
    return this._keyOfByte(byte);
  }

  _onKeyDown(e) {
    const key = this._keyFromEvent(e);
    if (key === null) return;
    e.preventDefault();
    this._press(key);
    if (e.target === this._typing && (e.key === 'Enter' || e.key === 'Escape')) this.focus();
  }

  // Text a device's own keyboard typed into the field.
  _onTyping() {
    const text = this._typing.value;
    this._typing.value = '';
    for (const ch of text) {
      const byte = this._bytesOf && this._bytesOf.get(ch);
      if (byte !== undefined && byte >= 0x20) this._press(this._keyOfByte(byte));
    }
  }

  _lines(n) {
    if (!this._namedKeys) return;
    const key = this._namedKeys.get(n > 0 ? 'Down' : 'Up');
    for (let i = 0; i < Math.abs(n); i++) this._press(key);
  }

  _onWheel(e) {
    e.preventDefault();
    const unit = e.deltaMode === 1 ? this._rowHeight : e.deltaMode === 2 ? this._rowHeight * (this._pc?.pageStep ?? 0) : 1;
    this._wheel += e.deltaY * unit;
    const n = wholeRows(this._wheel / this._rowHeight);
    this._wheel -= n * this._rowHeight;
    this._lines(n);
  }

  _onTouchMove(e) {
    if (this._touchY === null || e.touches.length !== 1) return;
    e.preventDefault();
    const dy = this._touchY - e.touches[0].clientY;
    const n = wholeRows(dy / this._rowHeight);
    this._touchY -= n * this._rowHeight;
    this._lines(n);
  }

  // A click or tap on a key name shown on the status row presses that key.
  _onClick(e) {
    this.focus();
    if (this._pointerAt && Math.hypot(e.clientX - this._pointerAt[0], e.clientY - this._pointerAt[1]) > 4) return;
    if (this._ended) return this._restart();
    const box = this._screenEl.getBoundingClientRect();
    const row = Math.floor((e.clientY - box.top) / this._rowHeight);
    const col = Math.floor((e.clientX - box.left) / this._cellWidth);
    if (!this._pc || row !== this._pc.statusRow || col < 0 || col >= this._pc.columns) return;
    const key = this._statusKeyAt(col);
    if (key && this._keyOf(key) !== null) this._press(this._keyOf(key));
  }

  // The key help word in the status row's text that covers column col: a
  // word of letters and digits, or a byte that names a key alone (an arrow).
  _statusKeyAt(col) {
    const { statusRow, columns } = this._pc;
    const byteAt = (c) => this._shown[(statusRow * columns + c) * 2];
    const isWord = (b) => (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5a) || (b >= 0x61 && b <= 0x7a);
    if (!isWord(byteAt(col))) {
      const alone = String.fromCharCode(byteAt(col));
      return this._pc.keyHelp.has(alone) ? { help: alone } : null;
    }
    let start = col, end = col + 1;
    while (start > 0 && isWord(byteAt(start - 1))) start--;
    while (end < columns && isWord(byteAt(end))) end++;
    let word = '';
    for (let c = start; c < end; c++) word += String.fromCharCode(byteAt(c));
    // One letter counts only as a capital; longer names in any case.
    if (word.length === 1 && word !== word.toUpperCase()) return null;
    return this._pc.keyHelp.has(word.toUpperCase()) ? { help: word.toUpperCase() } : null;
  }

  _buildStrip(strip) {
    for (const [label, key] of stripKeys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.tabIndex = -1;
      button.textContent = label;
      if (label === '\u2328') button.setAttribute('aria-label', 'keyboard');
      button.addEventListener('click', (e) => {
        e.stopPropagation();
        if ((key.name || key.help) && this._keyOf(key) !== null) this._press(this._keyOf(key));
        // A prompt follows: the device's keyboard comes up for its field.
        if (key.typing) this._typing.focus(); else this.focus();
      });
      strip.append(button);
    }
  }

  _download(name, chunks) {
    const url = URL.createObjectURL(new Blob(chunks, { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.hidden = true;
    this.shadowRoot.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  _text(bytes) {
    let s = '';
    for (const b of bytes) s += this._glyphs[b];
    return s;
  }
}

// What one viewer instance calls on the page: its key queue, clock, screen,
// downloads and refused commands.
class PageSide {
  constructor(element) {
    this.element = element;
    this.dead = false;
    this.keys = [];
    this.wake = null;
    this.files = new Map();
  }

  pushKey(packed) {
    if (this.keys.length < 4096) this.keys.push(packed);
    if (this.wake) { const w = this.wake; this.wake = null; w(); }
  }
  // A line to bring to the top, among the keys, as the module has it stand there.
  pushLine(n) { this.pushKey(this.run.module._selfdoc_line_request_mark() + n); }
  peekKey() { return this.keys.length ? this.keys[0] : -1; }
  takeKey() { return this.keys.length ? this.keys.shift() : -1; }
  waitForKey(timeoutMs) {
    if (this.keys.length) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = 0;
      this.wake = () => { clearTimeout(timer); resolve(); };
      if (timeoutMs >= 0) timer = setTimeout(() => { this.wake = null; resolve(); }, timeoutMs);
    });
  }

  // The clock the module turns into BIOS ticks: milliseconds since local
  // midnight.
  timeOfDay() {
    const now = new Date();
    return now - new Date(now.getFullYear(), now.getMonth(), now.getDate());
  }
  sleep(ms) { return new Promise((resolve) => setTimeout(resolve, Math.max(1, ms))); }

  show(cells, row, col) { if (!this.dead) this.element._shownFrom(this.run, cells, row, col); }
  bell() {}

  fileStart(handle, name) { this.files.set(handle, { name: this.element._text(name), chunks: [] }); }
  fileWrite(handle, bytes) { const f = this.files.get(handle); if (f) f.chunks.push(bytes); }
  fileEnd(handle) {
    const f = this.files.get(handle);
    this.files.delete(handle);
    if (f && !this.dead) this.element._download(f.name, f.chunks);
  }

  commandRefused(bytes) {
    if (this.dead) return;
    this.element.dispatchEvent(new CustomEvent('selfdoc-command', {
      detail: { command: this.element._text(bytes), bytes }, bubbles: true, composed: true }));
  }
}

if (!customElements.get('selfdoc-viewer')) customElements.define('selfdoc-viewer', SelfdocViewer);
