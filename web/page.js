// The executable song in a browser tab: the black 400 x 128 window in the middle, faded in,
// the caption and the grey bar that fills over 117 s by the clock, and the end at 118 s. The
// sound starts at the first click or key (browsers start audio only then) and Esc ends it. A
// dropped .xm file plays instead, once, with its title, its time and a bar that seeks; one that
// does not open shows the library's reason and the page goes on.
//
// window.vokze tells the tests where the page stands: state ("loading", "waiting",
// "playing", "ended"), contextState, barRight, timeMs (the song's position), info (of a
// dropped module), error, capture.
const SONG_SECONDS = 117;  // the bar is full here, and one second later the song ends
const BAR = {
    left: 64,
    top: 88,
    bottom: 96,
    width: 272
};
const CAPTION_FONT = '36px "Times New Roman", "Liberation Serif", serif';  // a 40-pixel cell
const TIME_FONT = '14px "Times New Roman", "Liberation Serif", serif';

const canvas = document.querySelector('canvas');
const draw = canvas.getContext('2d');
const errorLine = document.querySelector('#error');
const hint = document.querySelector('#hint');
const captureSeconds = Number(new URLSearchParams(location.search).get('capture') ?? 0);

const page = (window.vokze = {
    state: 'loading',
    contextState: 'none',
    barRight: BAR.left
});
let context = null;
let node = null;
let starting = null;  // the start's promise, once there is one
let startTime = 0;    // performance.now() when the song started
let song = null;      // a dropped module's {name, info}; null for the executable song
let timeMs = 0;

const [wasm, songBytes] = await Promise.all(['vokze.wasm', 'song.xm'].map(
    (file) => fetch(file).then((response) => response.arrayBuffer())));

// The fade-in: alpha 0, 5, ... 250 of 255, 10 ms apart; the window stays at 250.
for (let alpha = 0; alpha < 255; alpha += 5) {
    canvas.style.opacity = `${alpha / 255}`;
    paint();
    await new Promise((resolve) => setTimeout(resolve, 10));
}
page.state = 'waiting';

function paint() {
    draw.fillStyle = '#000';
    draw.fillRect(0, 0, canvas.width, canvas.height);
    draw.fillStyle = '#fff';
    draw.textAlign = 'center';
    draw.textBaseline = 'top';
    draw.font = CAPTION_FONT;
    draw.fillText(song ? song.info.title || song.name : 'vok - ze', 200, 40, 380);
    let progress = 0;
    if (song) {
        progress = song.info.durationMs ? Math.min(timeMs / song.info.durationMs, 1) : 0;
        draw.font = TIME_FONT;
        draw.fillStyle = '#888';
        draw.fillText(`${clock(timeMs)} / ${clock(song.info.durationMs)}`, 200, 104);
    } else if (page.state === 'playing') {
        // Whole seconds: the bar moves in steps, full at 117 s, a pixel past it at 118 s.
        progress = Math.floor((performance.now() - startTime) / 1000) / SONG_SECONDS;
    }
    // The rectangle (64, 88)-(right, 96) with a black outline a pixel wide, grey inside.
    const right = Math.trunc(progress * BAR.width + BAR.left);
    page.barRight = right;
    if (right - BAR.left > 2) {
        draw.fillStyle = '#333333';
        draw.fillRect(BAR.left + 1, BAR.top + 1, right - BAR.left - 2, BAR.bottom - BAR.top - 2);
    }
    return progress;
}

function clock(ms) {
    const seconds = Math.floor(ms / 1000);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function run() {
    if (page.state !== 'playing') return;
    const progress = paint();
    if (!song && progress > 1)  // first at 118 s
        end();
    else
        requestAnimationFrame(run);
}

// Starts the sound on the user's gesture: the context is made inside it, at its own rate.
function start() {
    starting ??= begin();
    return starting;
}

async function begin() {
    context = new AudioContext();
    page.contextState = context.state;
    context.onstatechange = () => (page.contextState = context.state);
    await context.audioWorklet.addModule('worklet.js');
    node = new AudioWorkletNode(context, 'vokze', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: {wasm, song: songBytes, captureSeconds},
    });
    node.port.onmessage = (event) => receive(event.data);
    node.connect(context.destination);
    if (context.state !== 'running') await context.resume();
}

function receive(message) {
    if (message.type === 'opened') {
        errorLine.textContent = '';
        if (message.name === null) {
            // The executable song: its clock starts now.
            startTime = performance.now();
            page.state = 'playing';
            hint.textContent = 'drop an .xm file to play it instead; Esc ends';
            requestAnimationFrame(run);
        } else {
            song = {name: message.name, info: message.info};
            page.info = message.info;
            timeMs = 0;
            hint.textContent = 'click the bar to seek; drop another .xm file; Esc ends';
        }
    } else if (message.type === 'error') {
        page.error = `${message.name}: ${message.text}`;
        errorLine.textContent = page.error;
    } else if (message.type === 'position') {
        timeMs = page.timeMs = message.timeMs;
    } else if (message.type === 'capture') {
        page.capture = {rate: message.rate, pcm: message.pcm};
    }
}

function end() {
    page.state = 'ended';
    canvas.style.visibility = 'hidden';
    hint.textContent = 'the end; reload the page to play again';
    context?.close();
}

addEventListener('keydown', (event) => {
    if (event.key === 'Escape')
        end();
    else if (page.state === 'waiting')
        start();
});
canvas.addEventListener('pointerdown', (event) => {
    if (page.state === 'waiting') return start();
    const rect = canvas.getBoundingClientRect();
    const x = event.clientX - rect.left;
    const y = event.clientY - rect.top;
    if (song && y >= BAR.top - 8 && y < BAR.bottom + 8 && x >= BAR.left &&
        x <= BAR.left + BAR.width)
        node.port.postMessage(
            {type: 'seek', ms: ((x - BAR.left) / BAR.width) * song.info.durationMs});
});
addEventListener('pointerdown', (event) => {
    if (event.target !== canvas && page.state === 'waiting') start();
});
addEventListener('dragover', (event) => event.preventDefault());
addEventListener('drop', async (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file || page.state === 'ended') return;
    const bytes = await file.arrayBuffer();
    await start();
    node.port.postMessage({type: 'open', name: file.name, bytes}, [bytes]);
});
