// The page in headless Chromium, served from 127.0.0.1: after a click the audio context runs
// and the worklet's first 10 s of frames are the native library's at the context's rate; a
// screenshot shows the caption and the bar; a dropped text file shows the library's reason and
// the song goes on; a dropped module plays and its bar seeks; Esc ends it.
//   node page_test.mjs WEB_DIR CHROMIUM WEB_REFERENCE SONG MODULE
// Exit code 77 (skipped) without the page or the browser. Chromium is driven over its
// DevTools pipe (file descriptors 3 and 4). VOKZE_WEB_SHOT=FILE keeps the screenshot.
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {basename, extname, join} from 'node:path';
import {inflateSync} from 'node:zlib';

const [webDir, chromium, reference, songPath, modulePath] = process.argv.slice(2);
for (const [what, path] of [
         ['page (scripts/build-web.sh)', join(webDir, 'vokze.wasm')], ['browser', chromium]]) {
    if (!existsSync(path)) {
        console.log(`skipped: no ${what} at ${path}`);
        process.exit(77);
    }
}
const CAPTURE_SECONDS = 10;
let failures = 0;
const check = (ok, message) => {
    console.log(`${ok ? 'ok' : 'FAILED'} ${message}`);
    if (!ok) ++failures;
};

// The page's folder over HTTP, on 127.0.0.1 only.
const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.wasm': 'application/wasm'
};
const server = createServer((request, response) => {
    const file = join(webDir, basename(new URL(request.url, 'http://x').pathname) || 'index.html');
    if (!existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, {'content-type': types[extname(file)] ?? 'application/octet-stream'});
    response.end(readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/index.html?capture=${CAPTURE_SECONDS}`;

// Chromium's sandbox refuses root; as root (CI) it runs without it.
const profile = mkdtempSync(join(tmpdir(), 'vokze-chromium-'));
const args = [
    '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--no-first-run',
    '--no-default-browser-check', '--window-size=800,600', 'about:blank'
];
if (process.getuid?.() === 0) args.unshift('--no-sandbox');
const browser = spawn(chromium, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
let browserLog = '';
browser.stdio[2].on('data', (data) => (browserLog += data));

// The DevTools protocol: JSON messages ended by a zero byte, one session for the page.
let nextId = 1;
const waiting = new Map();
let incoming = '';
browser.stdio[4].on('data', (data) => {
    incoming += data.toString();
    let end;
    while ((end = incoming.indexOf('\0')) >= 0) {
        const message = JSON.parse(incoming.slice(0, end));
        incoming = incoming.slice(end + 1);
        const reply = waiting.get(message.id);
        if (!reply) continue;
        waiting.delete(message.id);
        if (message.error)
            reply.reject(new Error(`${reply.method}: ${message.error.message}`));
        else
            reply.resolve(message.result);
    }
});
let sessionId;
function send(method, params = {}) {
    const id = nextId++;
    browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => waiting.set(id, {resolve, reject, method}));
}
async function evaluate(expression) {
    const {result, exceptionDetails} =
        await send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (exceptionDetails)
        throw new Error(`${expression}: ${exceptionDetails.exception?.description}`);
    return result.value;
}
async function until(expression, seconds, what) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
        const value = await evaluate(expression);
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}
const mouse = (type, x, y) =>
    send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});

// A PNG screenshot as RGBA rows (8-bit, not interlaced, as Chromium writes it).
function decodePng(png) {
    const width = png.readUInt32BE(16), height = png.readUInt32BE(20), colour = png[25];
    const channels = colour === 6 ? 4 : 3;
    const chunks = [];
    for (let at = 8; at < png.length;) {
        const length = png.readUInt32BE(at);
        if (png.toString('latin1', at + 4, at + 8) === 'IDAT')
            chunks.push(png.subarray(at + 8, at + 8 + length));
        at += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(chunks));
    const stride = width * channels;
    const pixels = Buffer.alloc(height * stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let x = 0; x < stride; ++x) {
            const a = x >= channels ? pixels[y * stride + x - channels] : 0;
            const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
            const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
            const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
            const predictor =
                [0, a, b, (a + b) >> 1,
                 pa <= pb && pa <= pc ? a :
                     pb <= pc         ? b :
                                        c][filter];
            pixels[y * stride + x] = (line[x] + predictor) & 255;
        }
    }
    return {width, at: (x, y) => pixels[y * stride + x * channels]};  // the red channel
}

try {
    const {targetInfos} = await send('Target.getTargets');
    const target = targetInfos.find((info) => info.type === 'page');
    ({sessionId} = await send('Target.attachToTarget', {targetId: target.targetId, flatten: true}));
    await send('Page.navigate', {url});
    await until('window.vokze?.state === "waiting"', 20, 'the page faded in');
    check((await evaluate('window.vokze.contextState')) === 'none', 'no audio before the click');

    const box = await evaluate(
        'JSON.parse(JSON.stringify(document.querySelector("canvas").getBoundingClientRect()))');
    await mouse('mousePressed', box.x + 200, box.y + 20);
    await mouse('mouseReleased', box.x + 200, box.y + 20);
    await until(
        'window.vokze.contextState === "running"', 10, 'the audio context runs after the click');
    check(true, 'the audio context runs after the click');

    // The worklet's first frames against the native library at the context's rate.
    await until('window.vokze.capture', CAPTURE_SECONDS * 3 + 10, 'the worklet\'s frames');
    const capture = await evaluate(`(() => {
        const { rate, pcm } = window.vokze.capture;
        const bytes = new Uint8Array(pcm.buffer);
        let text = "";
        for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
        return { rate, data: btoa(text) };
    })()`);
    const got = Buffer.from(capture.data, 'base64');
    const expected = execFileSync(
        reference, [songPath, `${capture.rate}`, `${CAPTURE_SECONDS}`], {maxBuffer: 1 << 28});
    let same = 0;
    while (same < got.length && got[same] === expected[same])
        ++same;
    check(
        got.equals(expected),
        `the first ${CAPTURE_SECONDS} s at ${capture.rate} Hz are the native frames` +
            (got.equals(expected) ?
                 '' :
                 ` (${got.length / 4} frames, native ${
                     expected.length / 4}, first difference at frame ${Math.floor(same / 4)})`));

    // The window: the caption in its row, the bar as far as the clock says.
    const {data} = await send('Page.captureScreenshot', {format: 'png'});
    const right = await evaluate('window.vokze.barRight');
    if (process.env.VOKZE_WEB_SHOT)
        writeFileSync(process.env.VOKZE_WEB_SHOT, Buffer.from(data, 'base64'));
    const shot = decodePng(Buffer.from(data, 'base64'));
    const x0 = Math.round(box.x), y0 = Math.round(box.y);
    let caption = 0, above = 0;
    for (let y = 0; y < 88; ++y)
        for (let x = 100; x < 300; ++x) {
            if (shot.at(x0 + x, y0 + y) < 128) continue;
            if (y >= 40)
                ++caption;
            else
                ++above;
        }
    check(
        caption > 300 && above === 0,
        `the caption below y 40 (${caption} bright pixels, ${above} above)`);
    const grey = shot.at(x0 + 66, y0 + 92), past = shot.at(x0 + right + 2, y0 + 92);
    check(
        right > 64 && Math.abs(grey - 0x32) <= 3 && past === 0,
        `the grey bar up to x ${right} (${grey} inside, ${past} past its end)`);

    // Dropped files: a text file gives the library's reason and the song plays on; a module plays.
    const drop = (name, base64) => evaluate(`(() => {
        const bytes = Uint8Array.from(atob("${base64}"), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], "${name}"));
        dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, cancelable: true }));
        return true;
    })()`);
    const before = await evaluate('window.vokze.timeMs');
    await drop('notes.txt', Buffer.from('these are not the notes of a module').toString('base64'));
    await until('window.vokze.error', 10, 'the error line');
    const line = await evaluate('document.querySelector("#error").textContent');
    check(line === 'notes.txt: not a playable XM module', `a dropped text file shows "${line}"`);
    const after = await until(
        `window.vokze.timeMs > ${before} + 500 && window.vokze.timeMs`, 5, 'the song going on');
    check(
        (await evaluate('window.vokze.state')) === 'playing',
        `and the song plays on (${before} ms, then ${after} ms)`);

    const dropped = existsSync(modulePath) ? modulePath : songPath;  // the set may be missing
    await drop(basename(dropped), readFileSync(dropped).toString('base64'));
    const info = await until('window.vokze.info', 10, 'the dropped module');
    check(
        info.durationMs > 0 && info.channels > 0,
        `a dropped module plays: "${info.title}", ${info.channels} channels, ${
            info.durationMs} ms`);
    // A click at three quarters of its bar goes there.
    await mouse('mousePressed', box.x + 64 + 204, box.y + 92);
    await mouse('mouseReleased', box.x + 64 + 204, box.y + 92);
    const seekTo = info.durationMs * 0.75;
    const seeked =
        await until(`window.vokze.timeMs >= ${seekTo} && window.vokze.timeMs`, 5, 'the seek');
    check(seeked < seekTo + 1000, `a click on its bar seeks to ${seeked} ms (${seekTo} asked)`);

    await send(
        'Input.dispatchKeyEvent',
        {type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27});
    await until('window.vokze.state === "ended"', 5, 'Esc ends it');
    check(true, 'Esc ends it');
} catch (error) {
    check(false, error.message);
    if (browserLog) console.log(browserLog.split('\n').slice(-20).join('\n'));
} finally {
    // The profile goes once the browser has ended; it is ended by its id, sooner if need be.
    const ended = browser.exitCode !== null ?
        Promise.resolve() :
        new Promise((resolve) => browser.once('exit', resolve));
    sessionId = undefined;
    send('Browser.close').catch(() => {});
    const timer = setTimeout(() => browser.kill('SIGKILL'), 5000);
    await ended;
    clearTimeout(timer);
    server.close();
    rmSync(profile, {recursive: true, force: true});
}
console.log(`${failures} failures`);
process.exit(failures ? 1 : 0);
