// The player in JavaScript: vokze.wasm's C interface (include/vokze/vokze.h) as one small
// class, for the page's audio worklet and for the tests under Node. The module holds one song
// at a time, in its own memory; every view of that memory is taken afresh after a call, as a
// call may grow it.
export const NO_LOOP = 1;
export const PAUSED = 2;

const INFO_BYTES = 104;  // vokze_info in wasm32: two texts of 21, twelve 32-bit, two 64-bit
const POSITION_BYTES = 24;
const RECORD_BYTES = Math.max(INFO_BYTES, POSITION_BYTES);

export class Player {
    // `module`: the bytes of vokze.wasm or a compiled WebAssembly.Module.
    static async load(module) {
        const result = await WebAssembly.instantiate(module, {});
        return new Player(result.instance ?? result);
    }

    constructor(instance) {
        this.exports = instance.exports;
        this.exports._initialize?.();
        this.song = 0;
        this.frames = 0;  // the frame buffer's capacity
        this.buffer = 0;
        // Where vokze_get_info and vokze_get_position write, taken once: the worklet reads the
        // position many times a second.
        this.record = this.exports.vokze_alloc(RECORD_BYTES);
    }

    // A C text of the module's memory. The library's texts are ASCII (names show other bytes
    // as '?'), and an audio worklet has no TextDecoder.
    text(pointer) {
        const bytes = new Uint8Array(this.exports.memory.buffer, pointer);
        return String.fromCharCode(...bytes.subarray(0, bytes.indexOf(0)));
    }

    version() { return this.text(this.exports.vokze_version()); }

    errorText(code) { return this.text(this.exports.vokze_error_text(code)); }

    // Opens `bytes` (a Uint8Array) at `rate` frames a second: 0, or the library's error code.
    open(bytes, rate, flags = 0) {
        this.close();
        const x = this.exports;
        // The module, then the options (8-aligned, 16 bytes) and the song's handle (4).
        const optionsAt = (bytes.length + 7) & ~7;
        const data = x.vokze_alloc(optionsAt + 20);
        if (!data) return 3;  // VOKZE_ERROR_MEMORY
        new Uint8Array(x.memory.buffer, data, bytes.length).set(bytes);
        const options = data + optionsAt;
        const view = new DataView(x.memory.buffer);
        view.setUint32(options, rate, true);
        view.setUint32(options + 4, flags, true);
        view.setBigUint64(options + 8, 0n, true);
        const error = x.vokze_open_memory(data, bytes.length, options, options + 16);
        this.song = error ? 0 : new DataView(x.memory.buffer).getUint32(options + 16, true);
        x.vokze_free(data);  // the library keeps its own copy
        return error;
    }

    close() {
        if (this.song) this.exports.vokze_close(this.song);
        this.song = 0;
    }

    // The next `frames` frames as interleaved 16-bit stereo, a view valid until the next call;
    // shorter where a song played once ends.
    render(frames) {
        const x = this.exports;
        if (frames > this.frames) {
            x.vokze_free(this.buffer);
            this.buffer = x.vokze_alloc(frames * 4);
            this.frames = frames;
        }
        const got = this.song ? x.vokze_render(this.song, this.buffer, frames) : 0;
        return new Int16Array(x.memory.buffer, this.buffer, got * 2);
    }

    // The figures of vokze_info: title, channels, rate, durationMs and the rest.
    info() {
        const x = this.exports;
        const at = this.record;
        x.vokze_get_info(this.song, at);
        const view = new DataView(x.memory.buffer, at, INFO_BYTES);
        const word = (offset) => view.getUint32(offset, true);
        const info = {
            title: this.text(at),
            tracker: this.text(at + 21),
            version: word(44),
            channels: word(48),
            orders: word(52),
            patterns: word(60),
            instruments: word(64),
            rate: word(84),
            durationMs: Number(view.getBigUint64(88, true)),
        };
        return info;
    }

    // Where the song stands: order, row, timeMs.
    position() {
        const x = this.exports;
        const at = this.record;
        x.vokze_get_position(this.song, at);
        const view = new DataView(x.memory.buffer, at, POSITION_BYTES);
        const position = {
            order: view.getUint32(0, true),
            row: view.getUint32(4, true),
            timeMs: Number(view.getBigUint64(8, true)),
        };
        return position;
    }

    seek(ms) { return this.exports.vokze_seek_ms(this.song, BigInt(Math.max(0, Math.floor(ms)))); }

    pause(paused) { this.exports.vokze_pause(this.song, paused ? 1 : 0); }

    setVolume(level) { this.exports.vokze_set_volume(this.song, level); }
}
