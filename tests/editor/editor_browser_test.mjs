// The sync editor page in Chromium against the real player: `tarvo --live`
// on the small test production in a temporary folder, on a private Xvfb,
// the page loaded from the player's own service with its token. Checks a
// request without the token is refused; the playhead moves in the page
// while the show plays and stands still while paused; while the show plays,
// Enter, a value and Enter give that value to the key the first Enter made;
// a key set from the keyboard changes sync.txt in exactly one line, the
// .track file and the show's picture; undo gives sync.txt back byte for
// byte. Then, paused, nothing the author did not ask for reaches sync.txt:
// an emptied row field, a move onto a key, Delete with the key's lane
// filtered away; an edit 50 ms after a text editor's save of another track
// keeps both; undo after a text editor changed the same key keeps the text
// editor's value; undo of an empty lane's first key gives sync.txt and the
// track folder back byte for byte. A save of sync.txt shows in the page; a
// page that missed it is refused by key and then shows the new keys, while
// its edit of another key goes through; an edit whose .track file cannot be
// replaced names it and writes the others; a broken sync.txt is named in
// the page and refuses edits with its own error; a page hidden for a while
// closes its event stream and opens it again when shown. Each case is judged by
// sync.txt on disk.
//
// Run by CTest (label e2e) with TARVO set to the player; by hand:
//   TARVO=build/tarvo node tests/editor/editor_browser_test.mjs
// When web/node_modules lacks playwright-core, `npm ci` installs the
// version pinned in web/package-lock.json first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  tarvo, chromiumPath, WIDTH, LONG, playwright, sleep, waitFor, count, makeTestProduction, startXvfb, freePort, difference,
  trackFileKeys, keyLine, textKeys, withKeyLine, folderBytes, LivePlayer,
  stepsOf,
} from './live_show.mjs';

test('the editor page edits the live show', { timeout: 900_000 }, async (t) => {
  assert.ok(fs.existsSync(tarvo), `${tarvo} not found: build the player or set TARVO`);
  const chromium = await playwright();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'editor-browser-'));
  makeTestProduction(dir);
  const syncPath = path.join(dir, 'demosrc/norde/sync.txt');
  const trackPath = path.join(dir, 'demosrc/norde/data/sync/_16.track');
  const x = await startXvfb();
  const player = new LivePlayer(dir, x.display);
  let browser;
  // A failed step keeps the folder and shows the player's log.
  const run = stepsOf(t);
  const step = run.step;
  try {
    await player.start(await freePort());
    browser = await chromium.launch({ executablePath: chromiumPath });
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));

    await step('a request without the token is refused', async () => {
      for (const [url, init] of [
        [`${player.base}/api/state`, {}],
        [`${player.base}/api/state`, { headers: { Authorization: 'Bearer 0123456789abcdef0123456789abcdef' } }],
        [`${player.base}/api/events`, {}],
        [`${player.base}/api/transport`, { method: 'POST', body: '{"action":"toggle"}', headers: { Origin: player.base } }],
      ]) {
        const response = await fetch(url, init);
        assert.equal(response.status, 401, url);
        await response.body?.cancel();
      }
      const ok = await fetch(`${player.base}/api/state`, { headers: { Authorization: `Bearer ${player.token}` } });
      assert.equal(ok.status, 200);
      assert.equal((await ok.json()).tracks.length >= 64, true);
      assert.equal((await fetch(`${player.base}/`)).status, 200, 'the page itself needs no token');
    });

    await page.goto(player.url);
    await page.waitForFunction(() => window.editor && window.editor.state && document.getElementById('link-state').textContent === 'linked', null, { timeout: LONG });
    const clock = () => page.textContent('#clock');
    const focusPage = () => page.click('#clock');

    await step('the playhead moves while the show plays and stands still while paused', async () => {
      await focusPage();
      await page.keyboard.press('Home');
      // Each request is waited for in the player's log: a loaded machine
      // can take seconds to answer one, and the page shows it at once.
      if ((await clock()).includes('paused')) {
        const resumed = count(player.log(), 'resumed at ');
        await page.keyboard.press('Space');
        await player.waitForLog('resumed at ', resumed + 1);
      }
      const first = await waitFor('a playing playhead', async () => !(await clock()).includes('paused') && clock(), LONG);
      await waitFor('the playhead to move in the page', async () => (await clock()).split('  ')[0] !== first.split('  ')[0] && !(await clock()).includes('paused'), LONG, 50);
      const paused = count(player.log(), 'paused at ');
      await page.keyboard.press('Space');
      await player.waitForLog('paused at ', paused + 1);
      // Paused as the player reports it, then through ten more of its
      // playhead events the page's clock does not move.
      await page.waitForFunction(() => editor.playhead.paused && editor.expected === null, null, { timeout: LONG });
      const events = await page.evaluate(() => editor.playheadEvents);
      const still = await clock();
      await page.waitForFunction((n) => editor.playheadEvents >= n + 10, events, { timeout: LONG });
      assert.equal(await clock(), still);
      assert.match(still, /paused/);
    });

    const originalText = fs.readFileSync(syncPath);
    const originalTrack = fs.readFileSync(trackPath);
    const syncText = () => fs.readFileSync(syncPath, 'utf8');
    const keysOf = (track) => textKeys(syncText(), track);
    const message = () => page.textContent('#message');
    // Selects a lane with Up / Down, as an author does.
    const selectLane = async (p, name) => {
      const lanes = await p.evaluate(() => editor.layout.lanes.map((l) => l.track));
      const from = await p.evaluate(() => editor.selectedTrack);
      const n = lanes.indexOf(name) - lanes.indexOf(from);
      assert.ok(lanes.includes(name), `lane ${name} is shown`);
      for (let i = 0; i < Math.abs(n); ++i) await p.keyboard.press(n > 0 ? 'ArrowDown' : 'ArrowUp');
      assert.equal(await p.evaluate(() => editor.selectedTrack), name);
    };
    // Nothing reached sync.txt: a second, wanted change is made and exactly
    // its effect is found, so a late write of the first would show too.
    const onlyThen = async (what, change, expected) => {
      assert.notEqual(expected, syncText(), 'the second change changes something');
      await change();
      await waitFor(what, () => syncText() === expected, LONG).catch((error) => {
        throw new Error(`${error.message}; sync.txt holds:\n${syncText()}`);
      });
    };
    await focusPage();
    await selectLane(page, '16');

    await step('while the show plays, Enter, a value and Enter give the value to the key the first Enter made', async () => {
      await page.keyboard.press('Home');
      await player.waitForLog('seek to 0.000 s (row 0)\n');
      const played = count(player.log(), 'resumed at ');
      await page.keyboard.press('Space');
      await player.waitForLog('resumed at ', played + 1);
      await waitFor('the page playing past row 8', async () => {
        const m = / row (\d+) /.exec(await clock());
        return m && Number(m[1]) >= 8 && !(await clock()).includes('paused');
      });
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'key-value');
      await page.keyboard.type('0.123');
      await page.keyboard.press('Enter');
      await waitFor('the typed value in sync.txt', () => keysOf('16').some((k) => k.value === Math.fround(0.123)), LONG);
      const keys = keysOf('16');
      assert.equal(keys.length, 2, 'one key added, and it holds the value');
      t.diagnostic(`the key went to row ${keys[1].row}, where the playhead was at the first Enter`);
      await focusPage();
      const paused = count(player.log(), 'paused at ');
      await page.keyboard.press('Space');
      await player.waitForLog('paused at ', paused + 1);
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+z');
      await waitFor('sync.txt as it was', () => fs.readFileSync(syncPath).equals(originalText), LONG);
    });

    // The key goes on track 16 (the background grey) at row 8: Home, then
    // eight rows to the right, each a seek the player logs.
    await focusPage();
    await page.keyboard.press('Home');
    await player.waitForLog('seek to 0.000 s (row 0)\n', count(player.log(), 'seek to 0.000 s (row 0)\n') + 1);
    for (let i = 0; i < 8; ++i) await page.keyboard.press('ArrowRight');
    await player.waitForLog('seek to 0.500 s (row 8)\n');
    await waitFor('the page at row 8', async () => / row 8 .*paused/.test(await clock()), LONG).catch(async (error) => {
      throw new Error(`${error.message}; the page shows "${await clock()}"`);
    });
    player.key('h'); // the display off, so only the show is in the picture
    const before = await player.settledShot();

    await step('a key set from the keyboard changes sync.txt in one line, the .track file and the picture', async () => {
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'key-value', 'the value is open for typing');
      assert.equal(await page.inputValue('#key-value'), '0.05', 'the key takes the value the track has there');
      await page.keyboard.type('0.6');
      await page.keyboard.press('Enter');
      await waitFor('the key and its value in sync.txt', () => keysOf('16').some((k) => k.row === 8 && k.value === Math.fround(0.6)), LONG);
      const oldLines = originalText.toString().split('\n');
      const newLines = syncText().split('\n');
      assert.equal(newLines.length, oldLines.length + 1, 'one line more');
      const added = newLines.findIndex((line, i) => line !== oldLines[i]);
      assert.deepEqual([...newLines.slice(0, added), ...newLines.slice(added + 1)], oldLines, 'only one line added');
      assert.deepEqual(keyLine(newLines[added]), { row: 8, value: Math.fround(0.6), kind: 'step' }, newLines[added]);
      const header = oldLines.lastIndexOf('track 16', added);
      assert.ok(header >= 0 && !oldLines.slice(header + 1, added).some((l) => l.startsWith('track ')), 'in the block of track 16');
      await waitFor('_16.track rewritten', () => trackFileKeys(trackPath).length === 2);
      assert.deepEqual(trackFileKeys(trackPath), [
        { row: 0, value: Math.fround(0.05), kind: 0 },
        { row: 8, value: Math.fround(0.6), kind: 0 },
      ]);
      await player.waitForLog('editor: edit shown (', 2);
      const after = await player.settledShot();
      assert.equal(after.width, WIDTH);
      assert.ok(difference(before, after) > 0.02, `the picture hardly changed (${difference(before, after)})`);
    });

    await step('undo gives sync.txt back byte for byte', async () => {
      await focusPage();
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+z');
      await waitFor('sync.txt as it was', () => fs.readFileSync(syncPath).equals(originalText));
      await page.waitForFunction(() => editor.channel.idle() && !editor.trackKeys('16').some((k) => k.row === 8), null, { timeout: LONG });
      await waitFor('_16.track as it was', () => fs.readFileSync(trackPath).equals(originalTrack));
    });

    // A key at row 8 again, selected, for the refusals that follow.
    await focusPage();
    await page.keyboard.press('Enter');
    await page.keyboard.type('0.7');
    await page.keyboard.press('Enter');
    await waitFor('the key at row 8', () => keysOf('16').some((k) => k.row === 8 && k.value === Math.fround(0.7)), LONG);
    await page.waitForFunction(() => editor.channel.idle());
    const withKey = syncText();

    await step('an emptied row field changes nothing and shows the row again', async () => {
      await page.fill('#key-row', '');
      await page.press('#key-row', 'Enter');
      assert.equal(await page.inputValue('#key-row'), '8');
      assert.match(await message(), /row/);
      await focusPage();
      await onlyThen('only the kind changed', () => page.keyboard.press('2'), withKeyLine(withKey, '16', 8, (l) => l.replace('step', 'linear')));
    });

    await step('a move onto a key is refused with a message', async () => {
      const text = syncText();
      await page.fill('#key-row', '0');
      await page.press('#key-row', 'Enter');
      await waitFor('the refusal', async () => (await message()).includes('row 0 of track 16 holds a key'));
      assert.equal(await page.inputValue('#key-row'), '8');
      await focusPage();
      await onlyThen('only the kind changed', () => page.keyboard.press('1'), withKeyLine(text, '16', 8, (l) => l.replace('linear', 'step')));
    });

    await step('Delete with the selected key\'s lane filtered away changes nothing', async () => {
      const text = syncText();
      await page.fill('#filter', '21');
      await focusPage();
      await page.keyboard.press('Delete');
      await page.fill('#filter', '');
      await focusPage();
      // The lane comes back; Enter at the playhead selects the key there,
      // and this Delete is seen.
      await selectLane(page, '16');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      await focusPage();
      await onlyThen('only the row 8 key gone', () => page.keyboard.press('Delete'), withKeyLine(text, '16', 8, () => null));
    });

    await step('a page edit 50 ms after a text editor\'s save of another track keeps both', async () => {
      await selectLane(page, '16');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      await focusPage();
      await waitFor('a key at row 8', () => keysOf('16').some((k) => k.row === 8), LONG);
      await page.waitForFunction(() => editor.channel.idle());
      const text = syncText();
      const saved = text.replace('1s    1.8   step', '1s    1.2   step');
      assert.notEqual(saved, text);
      fs.writeFileSync(syncPath, saved);
      await sleep(50);
      await page.keyboard.press('Enter');
      await page.keyboard.type('0.9');
      await page.keyboard.press('Enter');
      await waitFor('both changes in sync.txt', () => keysOf('16').some((k) => k.row === 8 && k.value === Math.fround(0.9)), LONG);
      assert.deepEqual(keysOf('11').map((k) => k.value), [0, Math.fround(1.2), 0]);
      assert.equal(syncText(), withKeyLine(saved, '16', 8, (l) => l.replace('0.05', '0.9 ')));
    });

    await step('undo after a text editor changed the same key keeps the text editor\'s value', async () => {
      await page.waitForFunction(() => editor.channel.idle());
      const saved = withKeyLine(syncText(), '16', 8, (l) => l.replace('0.9 ', '0.95'));
      fs.writeFileSync(syncPath, saved);
      await page.waitForFunction(() => editor.trackKeys('16').some((k) => k.row === 8 && k.value === '0.95'), null, { timeout: LONG });
      await focusPage();
      await page.keyboard.press('Control+z');
      await waitFor('the refusal', async () => (await message()).includes('track 16, row 8 changed in sync.txt meanwhile'));
      t.diagnostic(`the page said: ${await message()}`);
      await page.waitForFunction(() => editor.channel.idle() && editor.trackKeys('16').some((k) => k.row === 8 && k.value === '0.95'), null, { timeout: LONG });
      await onlyThen('only the kind changed', () => page.keyboard.press('2'), withKeyLine(saved, '16', 8, (l) => l.replace('step', 'linear')));
    });

    await step('undo of an empty lane\'s first key gives sync.txt and the track folder back byte for byte', async () => {
      await page.waitForFunction(() => editor.channel.idle());
      const text = fs.readFileSync(syncPath);
      const folder = path.dirname(trackPath);
      const files = folderBytes(folder);
      assert.equal(textKeys(text.toString(), '40').length, 0);
      await selectLane(page, '40');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      await waitFor('track 40 in sync.txt', () => syncText().includes('\ntrack 40\n'), LONG);
      await waitFor('_40.track written', () => fs.existsSync(path.join(folder, '_40.track')));
      await focusPage();
      await page.keyboard.press('Control+z');
      await waitFor('sync.txt as it was', () => fs.readFileSync(syncPath).equals(text), LONG);
      await waitFor('the track folder as it was', () => JSON.stringify(folderBytes(folder)) === JSON.stringify(files), LONG);
      await selectLane(page, '16');
    });

    // A second page that never hears of changes: its event stream is cut.
    const stale = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await stale.route('**/api/events**', (route) => route.abort());
    await stale.goto(player.url);
    await stale.waitForFunction(() => window.editor && window.editor.channel && window.editor.state, null, { timeout: LONG });

    await step('a save of sync.txt in place shows in the page', async () => {
      const text = syncText();
      const edited = text.replace('1s    1.2   step', '1s    1.4   step');
      assert.notEqual(edited, text);
      await page.waitForFunction(() => editor.channel.idle());
      // The show idle: no frame from the edits before is still being drawn.
      await player.settledShot();
      const saved = Date.now();
      fs.writeFileSync(syncPath, edited); // truncates and writes the same file, as an editor saving in place
      await page.waitForFunction(() => editor.trackKeys('11').some((k) => k.row === 16 && k.value === '1.4'), null, { polling: 10, timeout: LONG });
      t.diagnostic(`the page showed the save after ${Date.now() - saved} ms`);
    });

    await step('a page that missed a save is refused by key, then shows the new keys; its edit of another key goes through', async () => {
      const text = syncText();
      assert.equal(await stale.evaluate(() => editor.trackKeys('11').find((k) => k.row === 16).value), '1.2', 'the stale page still shows the old key');
      // Track 11's key at row 16, which the save changed.
      await stale.click('#clock');
      await selectLane(stale, '11');
      for (let i = 0; i < 16; ++i) await stale.keyboard.press('ArrowRight');
      await stale.keyboard.press('Enter');
      await stale.keyboard.type('2.5');
      await stale.keyboard.press('Enter');
      await stale.waitForFunction(() => editor.trackKeys('11').find((k) => k.row === 16).value === '1.4', null, { timeout: LONG });
      assert.match(await stale.textContent('#message'), /track 11, row 16 changed in sync\.txt meanwhile: 1\.2 → 1\.4/);
      assert.equal(syncText(), text);
      // Row 4 of track 16, a key nobody else touched, from the same page.
      await stale.click('#clock');
      await selectLane(stale, '16');
      for (let i = 0; i < 12; ++i) await stale.keyboard.press('ArrowLeft');
      await stale.keyboard.press('Enter');
      await stale.keyboard.press('Escape');
      await waitFor('the page\'s key in sync.txt', () => keysOf('16').some((k) => k.row === 4), LONG);
      assert.deepEqual(keysOf('11').map((k) => k.value), [0, Math.fround(1.4), 0]);
    });

    await step('an edit with one .track file that cannot be replaced names it, and the other tracks are written', async () => {
      await page.waitForFunction(() => editor.channel.idle());
      const stuck = path.join(path.dirname(trackPath), '_16.track');
      const other = path.join(path.dirname(trackPath), '_11.track');
      const key16 = keysOf('16')[0];
      const key11 = keysOf('11')[0];
      const edit = async (list) => {
        const response = await fetch(`${player.base}/api/edit`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${player.token}`, Origin: player.base, 'Content-Type': 'application/json' },
          body: JSON.stringify({ edits: list }),
        });
        return { status: response.status, body: await response.json() };
      };
      execFileSync('chattr', ['+i', stuck]);
      try {
        const edits = [
          { op: 'value', track: '16', row: key16.row, value: 0.25, was: { value: key16.value, kind: key16.kind } },
          { op: 'value', track: '11', row: key11.row, value: 0.5, was: { value: key11.value, kind: key11.kind } },
        ];
        const answer = await edit(edits);
        assert.equal(answer.status, 200, JSON.stringify(answer.body));
        assert.match(answer.body.trackFiles, /_16\.track: cannot rename .*Operation not permitted/);
        assert.equal(trackFileKeys(other)[0].value, Math.fround(0.5), 'the other track is written');
        assert.notEqual(trackFileKeys(stuck)[0].value, Math.fround(0.25));
      } finally {
        execFileSync('chattr', ['-i', stuck]);
      }
      // The next edit writes the file that was left behind.
      const again = await edit([{ op: 'value', track: '11', row: key11.row, value: key11.value, was: { value: 0.5, kind: key11.kind } }]);
      assert.equal(again.status, 200, JSON.stringify(again.body));
      assert.equal(again.body.trackFiles, undefined);
      assert.equal(trackFileKeys(stuck)[0].value, Math.fround(0.25));
      await page.waitForSelector('#show-error', { state: 'hidden', timeout: LONG });
    });

    await step('a sync.txt that does not parse is named in the page until it is mended', async () => {
      const text = fs.readFileSync(syncPath, 'utf8');
      fs.writeFileSync(syncPath, text.replace('track 16\n', 'track 16\nthis is not a key\n'));
      await page.waitForSelector('#show-error:not([hidden])', { timeout: LONG });
      assert.match(await page.textContent('#show-error'), /sync\.txt:\d+/);
      // An edit meanwhile is refused with the file's own error.
      await page.waitForFunction(() => editor.channel.idle());
      await focusPage();
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      await waitFor('the refusal', async () => /sync\.txt does not parse \(line \d+: .*\): fix it in your editor first/.test(await message()));
      assert.ok(syncText().includes('this is not a key'));
      fs.writeFileSync(syncPath, text);
      await page.waitForSelector('#show-error', { state: 'hidden', timeout: LONG });
    });

    await step('a page hidden for a while closes its event stream and opens it again when shown', async () => {
      const show = (state) =>
        page.evaluate((s) => {
          window.testVisibility = s;
          document.dispatchEvent(new Event('visibilitychange'));
        }, state);
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => window.testVisibility || 'visible' });
        editor.link.hiddenCloseMs = 200; // a minute in the page itself
      });
      await show('hidden');
      await page.waitForFunction(() => document.getElementById('link-state').textContent === 'offline', null, { timeout: LONG });
      assert.equal(await page.evaluate(() => editor.link.events), null);
      await show('visible');
      await page.waitForFunction(() => document.getElementById('link-state').textContent === 'linked', null, { timeout: LONG });
    });

    assert.deepEqual(pageErrors, []);
    assert.equal(await player.stop(), 0);
  } catch (error) {
    run.failed = true;
    throw error;
  } finally {
    if (run.failed) console.log(player.report());
    await browser?.close();
    if (player.proc && player.proc.exitCode === null) player.proc.kill('SIGKILL');
    x.proc.kill('SIGTERM');
    if (!run.failed) fs.rmSync(dir, { recursive: true, force: true });
  }
});
