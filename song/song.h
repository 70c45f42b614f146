// The song model: the one loaded module, as the loader leaves it and the sequencer, the
// channel-to-voice update and the mixer read it. Plain records in the player's heap; the
// field order of every record is part of the design (the voice update copies a run of
// `Voice` fields as one block, the loader copies 208 instrument bytes in one read).
//
// Glossary
//   frame        one stereo output sample pair at the output rate (48000 frames per second
//                unless SetOutputRate chose another).
//   block        1024 frames of the output ring (21.33 ms); the unit of rendering.
//   tick         `tick_length` frames (2.5 / BPM seconds: 120000 / BPM at 48000 Hz); the
//                sequencer runs once per tick.
//   row          one line of a pattern; lasts `speed` ticks plus any pattern delay. Its first
//                tick is the row tick, where the cells are read.
//   order position  an index into `order_table`, which names the pattern to play.
//   period       pitch as a signed number that falls as the pitch rises: linear table 64
//                units a semitone (real note 48 = 4608 = 8363 Hz), Amiga table 14317456 / Hz.
//   channel      a column of the patterns; the sequencer's `Channel` record.
//   voice        one sample playing at a 32.32 step with a left and right volume; two per
//                channel, so that a new note can start while the old one ramps down.
//
// Fixed-point formats and ranges
//   value                                  format        range
//   channel volume, global volume          integer       0..64 nominal, stored unclamped
//   sample volume (file), note volume      integer       0..64
//   panning                                integer       0..255, 128 centre
//   voice volume, voice targets            integer       0..127
//   voice current volumes while ramping    x 128         0..127 x 128
//   envelope value and slope               16.16         0..64 << 16
//   envelope output                        integer       0..64 (panning: 32 centre)
//   fade-out volume                        integer       0..65536 (65536 = none)
//   play position and step                 32.32         position below 2^22 + 3
//   master volume                          Q15           1..32768 (32768 = unity)
//   period                                 integer       linear: 7680 - 64 x note; Amiga
#pragma once

#include <cstddef>
#include <cstdint>

// Output frames per second: the rate the player mixes and plays at unless SetOutputRate chose
// another, and the one rate of the audio device.
constexpr uint32_t OUTPUT_RATE = 48000;
constexpr uint32_t MIN_OUTPUT_RATE = 8000;
constexpr uint32_t MAX_OUTPUT_RATE = 192000;
// Frames of a tick at `bpm` and `rate` frames a second: a tick lasts 2.5 / BPM seconds, so
// rate x 5 / (2 x bpm) frames, rounded down (120000 / bpm at 48000); a bpm of 0 gives 2.5 x rate,
// rounded down. rate x 5 stays below 2^20.
constexpr uint32_t TickFrames(uint32_t bpm, uint32_t rate) {
    return bpm ? rate * 5 / (2 * bpm) : rate * 5 / 2;
}

constexpr uint32_t MAX_CHANNELS = 64;
constexpr uint32_t MAX_PATTERN_ROWS = 256;
constexpr uint16_t EMPTY_PATTERN_ROWS = 64;
constexpr uint32_t MAX_INSTRUMENT_SAMPLES = 16;
constexpr uint32_t MAX_SAMPLE_HEADER_SIZE = 40;
constexpr uint32_t SAMPLE_LENGTH_LIMIT = 1u << 22;  // sample values; this many or more rejects
constexpr uint8_t PACKED_SAMPLE_MARK = 0xAD;
constexpr uint32_t MAX_ENVELOPE_POINTS = 12;

constexpr uint8_t LOOP_NONE = 0;
constexpr uint8_t LOOP_FORWARD = 1;
constexpr uint8_t LOOP_PINGPONG = 2;

// Bits of `Channel::update_flags`: what the channel-to-voice update recomputes this tick.
constexpr uint8_t FLAG_PITCH = 1;
constexpr uint8_t FLAG_VOLUME = 2;
constexpr uint8_t FLAG_PANNING = 4;
constexpr uint8_t FLAG_TRIGGER = 8;

// Bits of `Instrument::vol_env_flags` / `pan_env_flags`.
constexpr uint8_t ENV_ON = 1;
constexpr uint8_t ENV_SUSTAIN = 2;
constexpr uint8_t ENV_LOOP = 4;

// `Song::next_order` after the last row of the last order position under no_loop: that row
// plays all its ticks, and the song ends at the row tick that would follow it.
constexpr int32_t SONG_END = -2;

// Bit 0 of `Song::flags`: linear frequency table (else Amiga periods).
constexpr uint16_t SONG_LINEAR = 1;

// Five bytes per cell, as unpacked from the file.
struct PatternCell {
    uint8_t note;        // 0 none, 1..96 a note, 97 and above key-off
    uint8_t instrument;  // 0 none, else 1-based; values above the instrument count read as 0
    uint8_t volume;      // volume-column byte
    uint8_t effect;      // 0..33 (0-9, then A = 10 .. X = 33); anything else does nothing
    uint8_t param;
};
static_assert(sizeof(PatternCell) == 5);

struct Pattern {
    uint16_t row_count;  // 1..256 with cells; as read (unchecked) without; 64 for unsupplied slots
    PatternCell* cells;  // row_count x channel_count, row-major; null when the file gave no data
};

struct EnvelopePoint {
    uint16_t x;  // tick position
    uint16_t y;  // value 0..64 (clamped at load)
};

struct Sample {
    uint32_t length;       // sample values
    uint32_t loop_start;   // normalised: loop_start + loop_length <= length, and is where
    uint32_t loop_length;  //   playback ends or wraps (a non-looping sample: 0 and length)
    uint8_t volume;        // default volume as in the file, nominally 0..64
    int8_t finetune;       // 1/128 semitone units; effect E5 writes it
    uint8_t is_16bit;
    uint8_t panning;  // 0..255
    int8_t relative_note;
    uint8_t packing;    // PACKED_SAMPLE_MARK for 4-bit packed data
    uint8_t loop_type;  // LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG, or 3 (plays to the loop end)
    // length + 3 values, in the same heap block right after this header. data[loop_start +
    // loop_length] is the guard value that the last frame before a loop end blends towards.
    int16_t* data;
    // A short forward loop's values laid end to end, loop_image_loops times and then three
    // more (LoopImageValues), in the same block after `data`: the mixer runs a voice through
    // many passes of the loop as one stretch of values. Null (and 0) for any other sample.
    int16_t* loop_image;
    uint32_t loop_image_loops;
};

// Forward loops up to this many values get a loop image of at least LOOP_IMAGE_SPAN values.
constexpr uint32_t LOOP_IMAGE_MAX_LOOP = 512;
constexpr uint32_t LOOP_IMAGE_SPAN = 2048;
// Whole loops in the image of a loop of `loop_length` values of `loop_type`: enough for a
// voice anywhere in its loop to run on LOOP_IMAGE_SPAN values; 0 for a loop that gets none.
constexpr uint32_t LoopImageLoops(uint8_t loop_type, uint32_t loop_length) {
    if (loop_type != LOOP_FORWARD || loop_length == 0 || loop_length > LOOP_IMAGE_MAX_LOOP)
        return 0;
    return (LOOP_IMAGE_SPAN + loop_length - 1) / loop_length + 1;
}
// Values of that image: the whole loops and three more, the neighbours a read at the last
// loop's end may take.
constexpr uint32_t LoopImageValues(uint32_t loops, uint32_t loop_length) {
    return loops == 0 ? 0 : loops * loop_length + 3;
}
// Writes the loop image of `s` (its values, loop and loop_image_loops set) into `image`, of
// LoopImageValues values: image[j] = data[loop_start + j mod loop_length].
void FillLoopImage(const Sample& s, int16_t* image);

struct Instrument {
    Sample* samples[MAX_INSTRUMENT_SAMPLES];  // null at and beyond the sample count
    // From here to `fadeout`: a verbatim copy of bytes 33..240 of the instrument header.
    uint8_t note_samples[96];  // sample index for notes 1..96; 16 and above mean none
    EnvelopePoint vol_env[MAX_ENVELOPE_POINTS];
    EnvelopePoint pan_env[MAX_ENVELOPE_POINTS];
    uint8_t vol_env_count;  // at most 12 after load
    uint8_t pan_env_count;
    uint8_t vol_sustain;
    uint8_t vol_loop_start;
    uint8_t vol_loop_end;
    uint8_t pan_sustain;
    uint8_t pan_loop_start;
    uint8_t pan_loop_end;
    uint8_t vol_env_flags;  // ENV_ON | ENV_SUSTAIN | ENV_LOOP; 0 with fewer than 2 points
    uint8_t pan_env_flags;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;  // twice the file's value, kept to 16 bits
};
static_assert(offsetof(Instrument, fadeout) + sizeof(uint16_t) -
                  offsetof(Instrument, note_samples) ==
              208);

// The mixer's view of one sample playing. `volume` through `delta_left` are copied as one block
// when a channel moves to the other voice of its pair, so their order is fixed.
struct Voice {
    uint32_t volume;        // final voice volume 0..127
    uint32_t panning;       // 0 left .. 255 right
    uint32_t start_offset;  // sample index where the next note on this voice starts
    int32_t target_right;   // 0..127
    int32_t target_left;    // 0..127
    int32_t position;       // integer part of the 32.32 play position (index into data)
    uint64_t step;          // 32.32 advance per output frame
    uint32_t ramp_key;      // target_left * 65536 + target_right of the running ramp
    int32_t delta_right;    // per-frame change of current_right while ramping
    int32_t delta_left;
    const Sample* sample;    // null: the voice is idle
    uint32_t position_frac;  // fraction of the play position, units of 2^-32
    int32_t current_right;   // volume now applied, x 128
    int32_t current_left;
    uint16_t ramp_frames;  // frames left in the running ramp
    uint8_t backward;      // 1 while a ping-pong loop plays backwards
    // 1 once its channel has moved on to the other voice of the pair: nothing aims it at a
    // volume again, so once it has ramped out to silence it may as well be idle.
    uint8_t released;
};
constexpr size_t VOICE_COPY_BYTES = offsetof(Voice, delta_left) + sizeof(int32_t);

// The sequencer's view of one song channel.
struct Channel {
    uint8_t note;          // latched note index 0..95
    uint8_t update_flags;  // FLAG_* for this tick
    uint8_t instrument;    // latched instrument, 0-based
    Voice* voice;          // the voice of this channel's pair that sounds now
    int32_t period;
    int32_t volume;        // nominally 0..64; stored unclamped
    int32_t volume_delta;  // this tick's offset (tremolo, tremor)
    int32_t period_delta;  // this tick's offset (vibrato, arpeggio, auto-vibrato)
    int32_t panning;       // 0..255, 128 centre; stored unclamped
    int32_t vol_env_tick;
    int32_t vol_env_point;
    int32_t vol_env_slope;  // 16.16 per tick
    int32_t pan_env_tick;
    int32_t pan_env_point;
    int32_t pan_env_slope;
    int32_t autovib_sweep;
    int32_t autovib_pos;
    uint8_t key_off;
    uint8_t vol_env_done;
    uint8_t pan_env_done;
    int32_t vol_env_value;   // 16.16, 0..64 << 16
    int32_t vol_env_out;     // 0..64
    int32_t fadeout_vol;     // 0..65536
    int32_t pan_env_value;   // 16.16, 0..64 << 16
    int32_t pan_env_out;     // 0..64, 32 centre
    int32_t note_period;     // period of the last note given, before any effect
    uint32_t sample_offset;  // 9xx memory, already x 256
    int32_t porta_target;
    uint8_t loop_count;
    int32_t loop_row;
    uint8_t real_note;  // low 8 bits of note index + relative note
    uint8_t last_effect;
    uint8_t porta_speed;
    uint8_t xfine_down_speed;
    uint8_t xfine_up_speed;
    uint8_t vol_slide_speed;
    uint8_t pan_slide_speed;
    uint8_t retrig_vol_op;
    uint8_t retrig_interval;
    uint8_t tone_porta_speed;
    uint8_t vib_pos;
    uint8_t vib_speed;
    uint8_t vib_depth;
    uint8_t trem_pos;
    uint8_t trem_speed;
    uint8_t trem_depth;
    uint8_t tremor_count;
    uint8_t tremor_on;
    uint8_t tremor_off;
    uint8_t wave_control;  // low nibble vibrato control (E4), high nibble tremolo control (E7)
    int8_t fine_vol_speed;
    uint8_t fine_up_speed;
    uint8_t fine_down_speed;
};

struct Song {
    Pattern* patterns;
    Instrument* instruments;  // null when the instrument count is 0
    uint32_t tick_frames_left;
    int32_t global_volume;
    int32_t tick;
    int32_t speed;
    int32_t order_pos;
    int32_t row;
    int32_t row_delay_ticks;
    int32_t next_order;  // -1: none; SONG_END: the song ends at the next row tick
    int32_t next_row;    // -1: none
    uint32_t channel_count;
    Voice* voices;  // two per channel: the pair of channel k is 2k and 2k+1
    Channel* channels;
    uint32_t tick_length;  // frames per tick
    uint16_t song_length;  // 1..256
    uint16_t restart_pos;
    uint8_t global_vol_slide;
    uint16_t pattern_count;
    uint16_t instrument_count;  // only the low byte counts
    uint16_t flags;             // SONG_LINEAR
    uint16_t initial_speed;
    uint16_t initial_bpm;
    uint8_t order_table[256];
};

// The one loaded song: what the sequencer and the mixer read and write while it plays. Its
// tables live in the song's heap; the header values mean nothing while no song is loaded.
extern Song song;

// The instruments of the loaded song: only the low byte of its count counts.
inline uint32_t InstrumentsInUse() {
    return song.instrument_count & 0xFFu;
}

// The song's title: at most 20 characters, zero-terminated; empty while no song is loaded.
const char* SongTitle();
// The shared silent sample that a note selecting no sample plays. Only its `finetune` is ever
// written (effect E5), and the loader never touches it.
Sample& EmptySample();

// The output rate of the songs loaded from now on, in frames per second (MIN_OUTPUT_RATE ..
// MAX_OUTPUT_RATE; 0 gives OUTPUT_RATE). The loader sizes the ticks with it, and the voice
// update, the mixer and the player read it while the song renders, so it is set only while
// no song is loaded.
void SetOutputRate(uint32_t rate);
uint32_t OutputRate();

// Loading and unloading the one song. Loading thread only: the controlling thread, while
// nothing renders.

// Where a module's bytes come from. For memory, `module` is the address and `size_or_handle`
// the length (sizes past 4 GiB count as 4 GiB - 1); for a file, `module` is the path; for a
// resource, its name (text or numeric identifier) and the handle of the executable module that
// holds it (0 = this program).
enum class SourceKind : uint8_t { memory, file, resource };

// Creates the song's heap, loads the module through the chosen source and closes the source.
// False when the module is rejected or memory runs out, with the heap already destroyed.
// Unloads an earlier song first.
bool LoadSong(const void* module, uintptr_t size_or_handle, SourceKind kind);
// Destroys the heap (the whole song at once) and empties the title.
void UnloadSong();
// True while a song is loaded: from a successful LoadSong to the next UnloadSong.
bool SongLoaded();

// Why the last LoadSong failed. A load that fails for more than one reason gives the first of
// these that applies: a file that did not open or read (the missing bytes then make the module
// look malformed), a block the heap refused, then the module itself.
enum class LoadError : uint8_t {
    none,          // the last load succeeded (or none has run)
    unreadable,    // the file did not open, or a read failed; system_error is errno as it was
    no_memory,     // the heap could not be created, or refused a block: the limit, or the system
    not_a_module,  // the bytes are not a module the loader accepts
};
struct LoadFailure {
    LoadError error;
    int system_error;  // with unreadable: errno where the system set it (else 0)
};
LoadFailure LastLoadFailure();
// The most bytes the blocks of one song may take (0: no bound but the heap's own). A load that
// needs more fails with LoadError::no_memory. Holds for the loads that follow.
void SetSongMemoryLimit(uint64_t bytes);
// Bytes that the last loaded module's headers call for beyond the end of its data (read as
// zeros: the module plays, with silence where the data is missing). 0 for a whole module.
uint64_t SongMissingBytes();

// The texts of a module that playing does not need, for the programs that show them: the loads
// that follow KeepSongTexts(true) keep them in the song's heap (a block that the heap refuses
// leaves them out, never the load). Each name is the file's field with its padding (spaces and
// zeros at the end) dropped and every other byte outside 0x20..0x7E shown as '?'. Empty (or 0)
// while none are kept or no song is loaded.
void KeepSongTexts(bool keep);
const char* SongTracker();     // the tracker that wrote the module (header bytes 38..57)
uint16_t SongFormatVersion();  // the header's version word (0x0104 in most modules)
// Instrument `instrument` (0-based), and its sample `sample` (0-based; a sample header shorter
// than 40 bytes holds no whole name and gives ""). "" for any index without a name.
const char* InstrumentName(uint32_t instrument);
const char* SampleName(uint32_t instrument, uint32_t sample);

// Puts the whole layer back as the program starts: no song (the heap destroyed), the title
// empty, the empty sample's finetune 0, no source, the output rate 48000, no
// memory limit, no texts kept. For tests, while nothing renders.
void ResetSongState();
