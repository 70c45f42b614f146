// vokze.wasm under Node renders every module of the developers' set to the native bytes: at
// 48000 Hz those of `vokze-xm render` (30 s looping, and the song played once), at 44100 Hz
// those of the native library at that rate; and it reports the native durations and errors.
//   node render_test.mjs WASM VOKZE_XM WEB_REFERENCE CORPUS_DIR DURATIONS
// Exit code 77 (skipped) without the module or the set.
import {execFileSync} from 'node:child_process';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';

import {NO_LOOP, Player} from '../../web/vokze.js';

const [wasm, vokzeXm, reference, corpus, durationsFile] = process.argv.slice(2);
for (const [what, path] of [['the module (scripts/build-web.sh)', wasm], ['the set', corpus]]) {
    if (!existsSync(path)) {
        console.log(`skipped: no ${what} at ${path}`);
        process.exit(77);
    }
}
const modules = readdirSync(corpus).filter((name) => name.endsWith('.xm')).sort();
const durations = new Map(readFileSync(durationsFile, 'utf8')
                              .split('\n')
                              .filter((line) => line && !line.startsWith('#'))
                              .map((line) => line.split(' ')));

let failures = 0;
const fail = (message) => {
    console.log(`FAILED ${message}`);
    ++failures;
};

// The module as a page meets it: at most 32 KB, importing nothing, exporting the interface.
const bytes = readFileSync(wasm);
const compiled = new WebAssembly.Module(bytes);
const exported = WebAssembly.Module.exports(compiled).map((entry) => entry.name);
const wanted = [
    'memory', 'vokze_open_memory', 'vokze_render', 'vokze_get_info', 'vokze_get_position',
    'vokze_seek_ms', 'vokze_mute_channel', 'vokze_set_volume', 'vokze_jump_to_order', 'vokze_close',
    'vokze_error_text', 'vokze_version', 'vokze_alloc', 'vokze_free'
];
const imports =
    WebAssembly.Module.imports(compiled).map((entry) => `${entry.module}.${entry.name}`);
const missing = wanted.filter((name) => !exported.includes(name));
if (bytes.length > 32768 || imports.length || missing.length)
    fail(`the module: ${bytes.length} bytes, imports [${imports}], lacks [${missing}]`);
const player = await Player.load(compiled);

// Everything the wasm renders from `bytes`: at most `frames` frames, in pieces of 4096.
function renderAll(bytes, rate, flags, frames) {
    const error = player.open(bytes, rate, flags);
    if (error) throw new Error(player.errorText(error));
    const info = player.info();
    const pieces = [];
    for (let left = frames; left > 0;) {
        const block = player.render(Math.min(left, 4096));
        pieces.push(Buffer.from(
            new Uint8Array(block.buffer, block.byteOffset, block.byteLength)));  // a copy
        left -= block.length / 2;
        if (block.length / 2 < 4096 && left > 0) break;
    }
    player.close();
    return {pcm: Buffer.concat(pieces), info};
}

function native(program, args) { return execFileSync(program, args, {maxBuffer: 1 << 30}); }

function compare(label, got, expected) {
    if (got.equals(expected)) return true;
    let i = 0;
    while (i < Math.min(got.length, expected.length) && got[i] === expected[i])
        ++i;
    fail(`${label}: ${got.length / 4} frames, native ${
        expected.length / 4}; first difference at frame ${Math.floor(i / 4)}`);
    return false;
}

const LOOP_SECONDS = 30;
let frames = 0;
const start = process.hrtime.bigint();
for (const name of modules) {
    const path = join(corpus, name);
    const bytes = readFileSync(path);
    // 48000: vokze-xm render, looping and once; the duration as vokze-xm info gives it.
    const loop = renderAll(bytes, 48000, 0, LOOP_SECONDS * 48000);
    compare(
        `${name} 48000 looping`, loop.pcm,
        native(vokzeXm, ['render', path, '--loop', '--seconds', `${LOOP_SECONDS}`, '-o', '-']));
    const once = renderAll(bytes, 48000, NO_LOOP, Infinity);
    compare(`${name} 48000 once`, once.pcm, native(vokzeXm, ['render', path, '-o', '-']));
    const seconds = (once.info.durationMs / 1000).toFixed(3);
    if (durations.has(name) && durations.get(name) !== seconds)
        fail(`${name}: duration ${seconds} s, natively ${durations.get(name)} s`);
    // 44100: the native library at that rate.
    const loop44 = renderAll(bytes, 44100, 0, LOOP_SECONDS * 44100);
    compare(
        `${name} 44100 looping`, loop44.pcm, native(reference, [path, '44100', `${LOOP_SECONDS}`]));
    const once44 = renderAll(bytes, 44100, NO_LOOP, Infinity);
    compare(`${name} 44100 once`, once44.pcm, native(reference, [path, '44100', 'once']));
    frames += (loop.pcm.length + once.pcm.length + loop44.pcm.length + once44.pcm.length) / 4;
}

// Not a module: the library's error, and the player goes on with the next song.
const notModule = player.open(new TextEncoder().encode('not a module at all'), 48000);
if (player.errorText(notModule) !== 'not a playable XM module')
    fail(`a text file opens with "${player.errorText(notModule)}"`);
const again = renderAll(readFileSync(join(corpus, modules[0])), 48000, 0, 48000);
if (again.pcm.length !== 48000 * 4) fail('no song opens after the failed one');

const took = Number(process.hrtime.bigint() - start) / 1e9;
console.log(
    `${modules.length} modules, ${frames} frames compared in ${took.toFixed(1)} s` +
    ` (with the native renders); ${failures} failures`);
process.exit(failures ? 1 : 0);
