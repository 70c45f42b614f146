// The sound of the page: an audio worklet that pulls the song's frames from vokze.wasm at the
// audio context's own rate (the library renders at any rate; nothing is resampled here). It
// opens the executable song as soon as the module is compiled, and a dropped module when the
// page sends one; a module that does not open leaves the song that plays as it was.
//
// From the page: {type: "open", name, bytes} (played once), {type: "seek", ms}.
// To the page: {type: "opened", name, info} (name null for the executable song), {type: "error",
// name, text}, {type: "position", timeMs}, {type: "ended"}, and once {type: "capture", rate, pcm}
// with the first frames it played as 16-bit stereo (processorOptions.captureSeconds, for the
// tests).
import {NO_LOOP, Player} from './vokze.js';

const POSITIONS_PER_SECOND = 10;

class VokzeProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const {wasm, song, captureSeconds} = options.processorOptions;
        this.player = null;
        this.current = null;  // {name, bytes, flags} of the song that plays
        this.pending = [];
        this.ended = false;
        this.untilPosition = 0;
        const frames = Math.round((captureSeconds || 0) * sampleRate);
        this.capture = frames > 0 ? {pcm: new Int16Array(frames * 2), at: 0} : null;
        this.port.onmessage = (event) => {
            if (this.player)
                this.receive(event.data);
            else
                this.pending.push(event.data);
        };
        Player.load(wasm).then((player) => {
            this.player = player;
            this.open(null, new Uint8Array(song), 0);  // the executable song, looping
            for (const message of this.pending)
                this.receive(message);
            this.pending = [];
        });
    }

    receive(message) {
        if (message.type === 'open')
            this.open(message.name, new Uint8Array(message.bytes), NO_LOOP);
        else if (message.type === 'seek' && this.current) {
            this.player.seek(message.ms);
            this.ended = false;
        }
    }

    open(name, bytes, flags) {
        const previous = this.current;
        const timeMs = previous ? this.player.position().timeMs : 0;
        const error = this.player.open(bytes, sampleRate, flags);
        if (error) {
            this.port.postMessage({type: 'error', name, text: this.player.errorText(error)});
            // The library holds one song: the one that played opens again where it stood.
            if (previous && !this.player.open(previous.bytes, sampleRate, previous.flags))
                this.player.seek(timeMs);
            return;
        }
        this.current = {name, bytes, flags};
        this.ended = false;
        this.port.postMessage({type: 'opened', name, info: this.player.info()});
    }

    process(inputs, outputs) {
        const [left, right] = outputs[0];
        if (!this.current) return true;  // silence until the module is ready
        const frames = this.player.render(left.length);
        const n = frames.length / 2;
        for (let i = 0; i < n; ++i) {
            left[i] = frames[2 * i] / 32768;
            if (right) right[i] = frames[2 * i + 1] / 32768;
        }
        if (this.capture) this.keep(frames);
        if (n < left.length && !this.ended) {
            this.ended = true;
            this.port.postMessage({type: 'ended'});
        }
        this.untilPosition -= left.length;
        if (this.untilPosition <= 0) {
            this.untilPosition = sampleRate / POSITIONS_PER_SECOND;
            this.port.postMessage({type: 'position', timeMs: this.player.position().timeMs});
        }
        return true;
    }

    keep(frames) {
        const capture = this.capture;
        const n = Math.min(frames.length, capture.pcm.length - capture.at);
        capture.pcm.set(frames.subarray(0, n), capture.at);
        capture.at += n;
        if (capture.at < capture.pcm.length) return;
        this.port.postMessage(
            {type: 'capture', rate: sampleRate, pcm: capture.pcm}, [capture.pcm.buffer]);
        this.capture = null;
    }
}

registerProcessor('vokze', VokzeProcessor);
