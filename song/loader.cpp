// The XM loader: one forward pass over the module source that builds the whole song in the
// player's heap (header, unpacked patterns, instruments with envelopes, 16-bit samples with
// their loops made safe for the mixer) and the channel and voice records. Relies on the
// source (song/source.h) and on a heap that LoadSong has created. Loading thread only.
#include "song/loader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/win32_kernel.h"
#include "song/song.h"
#include "song/song_state.h"
#include "song/source.h"

static_assert(std::endian::native == std::endian::little,
              "instrument bytes and 16-bit sample data are read straight into the records");

namespace {

constexpr uint32_t MODULE_HEADER_READ = 336;  // up to and including the order table
constexpr uint32_t TITLE_OFFSET = 17;
constexpr uint32_t TITLE_BYTES = 20;
constexpr uint32_t PATTERN_HEADER_BYTES = 9;
constexpr uint32_t INSTRUMENT_HEAD_BYTES = 33;   // size word to the sample-header size
constexpr uint32_t INSTRUMENT_BODY_BYTES = 208;  // note map to fade-out: bytes 33..240
constexpr uint32_t INSTRUMENT_USED_BYTES = INSTRUMENT_HEAD_BYTES + INSTRUMENT_BODY_BYTES;
constexpr uint16_t ENVELOPE_MAX_Y = 64;
// Where the loader finds the texts it keeps on request (KeepSongTexts).
constexpr uint32_t TRACKER_OFFSET = 38;  // module header: 20 bytes, then the version word
constexpr uint32_t TRACKER_BYTES = 20;
constexpr uint32_t VERSION_OFFSET = 58;
constexpr uint32_t INSTRUMENT_NAME_OFFSET = 4;  // instrument header: 22 bytes
constexpr uint32_t SAMPLE_NAME_OFFSET = 18;     // sample header: 22 bytes, the last field
constexpr uint32_t NAME_FIELD_BYTES = 22;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Read(void* dest, uint32_t count) {
    song_state.module_source->Read(dest, count);
}
uint8_t ReadByte() {
    uint8_t b;
    Read(&b, 1);
    return b;
}

void ReadPatternCells(PatternCell* cells, size_t count, uint8_t instrument_limit) {
    for (size_t i = 0; i < count; ++i) {
        PatternCell& c = cells[i];
        const uint8_t b = ReadByte();
        if (b & 0x80) {
            // Bit 7: a mask of the fields that follow, note first. Bits 5 and 6 mean nothing.
            if (b & 0x01) c.note = ReadByte();
            if (b & 0x02) c.instrument = ReadByte();
            if (b & 0x04) c.volume = ReadByte();
            if (b & 0x08) c.effect = ReadByte();
            if (b & 0x10) c.param = ReadByte();
        } else {
            c.note = b;
            uint8_t rest[4];
            Read(rest, 4);
            c.instrument = rest[0];
            c.volume = rest[1];
            c.effect = rest[2];
            c.param = rest[3];
        }
        if (c.instrument > instrument_limit) c.instrument = 0;
    }
}

// Out-of-range envelope values are clamped here, once, so that the envelope code can
// interpolate without range checks: y to 0..64 (the envelope's full scale), the point count to
// the 12 points the record holds. Sustain and loop indexes at or past the count are left as
// read: the envelope code ignores such indexes.
void ClampEnvelope(EnvelopePoint* points, uint8_t& count) {
    for (uint32_t i = 0; i < MAX_ENVELOPE_POINTS; ++i)
        points[i].y = std::min(points[i].y, ENVELOPE_MAX_Y);
    count = static_cast<uint8_t>(std::min<uint32_t>(count, MAX_ENVELOPE_POINTS));
}

void FixInstrument(Instrument& in) {
    ClampEnvelope(in.vol_env, in.vol_env_count);
    ClampEnvelope(in.pan_env, in.pan_env_count);
    in.fadeout = static_cast<uint16_t>(in.fadeout * 2u);  // kept to 16 bits: 0x8000 wraps to 0
    if (in.vol_env_count < 2) in.vol_env_flags = 0;
    if (in.pan_env_count < 2) in.pan_env_flags = 0;
}

// A zero-filled block of the song's heap, or null when the heap cannot supply it or the song
// would take more than its memory limit: the load then ends with failure.
void* AllocZeroed(size_t size) {
    SongState& s = song_state;
    void* block = nullptr;
    if (s.memory_limit == 0 ||
        (s.memory_used <= s.memory_limit && size <= s.memory_limit - s.memory_used))
        block = HeapAlloc(s.player_heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE, size);
    if (!block) {
        s.allocation_refused = true;
        return nullptr;
    }
    s.memory_used += size;
    return block;
}

// A name field of the file as kept text: the padding (zeros and spaces at the end) dropped,
// every other byte outside 0x20..0x7E shown as '?'. `out` holds NAME_BYTES.
void KeepName(char* out, const uint8_t* field, uint32_t size) {
    while (size > 0 && (field[size - 1] == 0 || field[size - 1] == ' '))
        --size;
    for (uint32_t i = 0; i < size; ++i)
        out[i] = field[i] >= 0x20 && field[i] < 0x7F ? static_cast<char>(field[i]) : '?';
    out[size] = 0;
}

// Reads one sample header and allocates the sample at its final size. Null on failure (a
// sample too long, or no memory).
Sample* LoadSampleHeader(uint32_t header_size, uint32_t instrument, uint32_t sample) {
    uint8_t h[MAX_SAMPLE_HEADER_SIZE] = {};  // fields past a short header read as zero
    Read(h, header_size);
    if (song_state.names && header_size >= SAMPLE_NAME_OFFSET + NAME_FIELD_BYTES)
        KeepName(song_state.names[instrument][1 + sample], h + SAMPLE_NAME_OFFSET,
                 NAME_FIELD_BYTES);
    uint32_t length = U32(h);
    uint32_t loop_start = U32(h + 4);
    uint32_t loop_length = U32(h + 8);
    const uint8_t type = h[14];
    const uint8_t is_16bit = (type & 0x10) ? 1 : 0;
    if (is_16bit) {  // byte counts to 16-bit values, rounded down
        length /= 2;
        loop_start /= 2;
        loop_length /= 2;
    }
    loop_start = std::min(loop_start, length);
    // Compared against the room left rather than as loop_start + loop_length, which could
    // wrap in 32 bits and let an enormous loop through.
    if (loop_length > length - loop_start) loop_length = length - loop_start;
    uint8_t loop_type = type & 3;
    if (loop_type == LOOP_NONE || loop_length == 0) {
        loop_start = 0;
        loop_length = length;
        loop_type = LOOP_NONE;
    }
    // Rejected before the allocation, so that a module cannot make the heap hand out a block
    // of many gigabytes for a sample that would be refused anyway.
    if (length >= SAMPLE_LENGTH_LIMIT) return nullptr;

    // Header, length + 3 values (the values, the guard and zero padding for the interpolation
    // neighbour) and a short forward loop's image, in one block.
    const uint32_t image_loops = LoopImageLoops(loop_type, loop_length);
    const size_t values = static_cast<size_t>(length) + 3;
    const size_t bytes =
        sizeof(Sample) + (values + LoopImageValues(image_loops, loop_length)) * sizeof(int16_t);
    auto* s = static_cast<Sample*>(AllocZeroed(bytes));
    if (!s) return nullptr;
    s->length = length;
    s->loop_start = loop_start;
    s->loop_length = loop_length;
    s->volume = h[12];
    s->finetune = static_cast<int8_t>(h[13]);
    s->is_16bit = is_16bit;
    s->panning = h[15];
    s->relative_note = static_cast<int8_t>(h[16]);
    s->packing = h[17];
    s->loop_type = loop_type;
    s->data = reinterpret_cast<int16_t*>(s + 1);
    s->loop_image = image_loops != 0 ? s->data + values : nullptr;
    s->loop_image_loops = image_loops;
    return s;
}

// 4-bit packed: a table of 16 signed steps, then two values per byte, low nibble first. The
// bytes are read into the last quarter of the area and decoded forwards: decoding byte m
// writes area bytes 4m..4m+3, always below the next unread byte 3c + m + 1 (c = bytes).
void DecodePacked4(Sample& s) {
    int8_t steps[16];
    Read(steps, sizeof steps);
    const uint32_t packed_bytes = (s.length + 1) / 2;  // rounded up: an odd length stores one more
    auto* area = reinterpret_cast<uint8_t*>(s.data);
    uint8_t* packed = area + 3 * static_cast<size_t>(packed_bytes);
    Read(packed, packed_bytes);
    uint8_t a = 0;  // running 8-bit value, wrapping
    int16_t* out = s.data;
    for (uint32_t m = 0; m < packed_bytes; ++m) {
        const uint8_t b = packed[m];
        a = static_cast<uint8_t>(a + steps[b & 15]);
        *out++ = static_cast<int16_t>(a << 8);  // the 8-bit value as the high byte
        a = static_cast<uint8_t>(a + steps[b >> 4]);
        *out++ = static_cast<int16_t>(a << 8);
    }
}

// 8-bit differences: read into the front of the area, summed in place (8 bits, wrapping),
// then widened from the last value backwards, so value i (bytes 2i, 2i + 1) never overwrites
// a byte not yet widened.
void DecodePcm8(Sample& s) {
    auto* bytes = reinterpret_cast<uint8_t*>(s.data);
    Read(bytes, s.length);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < s.length; ++i)
        bytes[i] = sum = static_cast<uint8_t>(sum + bytes[i]);
    for (uint32_t i = s.length; i-- > 0;)
        s.data[i] = static_cast<int16_t>(bytes[i] << 8);
}

// 16-bit little-endian differences, summed in 16 bits, wrapping.
void DecodePcm16(Sample& s) {
    Read(s.data, 2 * s.length);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < s.length; ++i) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(s.data[i]));
        s.data[i] = static_cast<int16_t>(sum);
    }
}

void LoadSampleData(Sample& s) {
    if (SourceExhausted()) {
        // Every byte would read as zero, and zero differences decode to the zeros the area
        // already holds; only the position moves on.
        const uint32_t bytes = s.packing == PACKED_SAMPLE_MARK ? 16 + (s.length + 1) / 2
                               : s.is_16bit                    ? 2 * s.length
                                                               : s.length;
        SourceSkip(bytes);
    } else if (s.packing == PACKED_SAMPLE_MARK) {
        DecodePacked4(s);
    } else if (!s.is_16bit) {
        DecodePcm8(s);
    } else {
        DecodePcm16(s);
    }
    // Guard value at the loop end, the neighbour that the last frame before a wrap or a turn
    // interpolates towards.
    const uint32_t end = s.loop_start + s.loop_length;  // <= length after normalisation
    if (s.loop_type == LOOP_FORWARD) s.data[end] = s.data[s.loop_start];
    if (s.loop_type == LOOP_PINGPONG) s.data[end] = s.data[end - 1];  // loop_length >= 1
    if (s.loop_image) FillLoopImage(s, s.loop_image);
}

bool LoadInstrument(Instrument& in, uint32_t index) {
    uint8_t head[INSTRUMENT_HEAD_BYTES];
    Read(head, sizeof head);
    if (song_state.names)
        KeepName(song_state.names[index][0], head + INSTRUMENT_NAME_OFFSET, NAME_FIELD_BYTES);
    const int64_t header_size = U32(head);
    const uint32_t sample_count = head[27];  // low byte of the count word
    const uint32_t sample_header_size = U32(head + 29);
    if (sample_count != 0) {
        if (sample_header_size > MAX_SAMPLE_HEADER_SIZE || sample_count > MAX_INSTRUMENT_SAMPLES)
            return false;
        Read(in.note_samples, INSTRUMENT_BODY_BYTES);
        Seek(header_size - INSTRUMENT_USED_BYTES, SeekMode::relative);
    } else {
        // A header shorter than 33 bytes makes this a step back, so that the next instrument
        // is read from right after a short header (29 bytes, say).
        Seek(header_size - INSTRUMENT_HEAD_BYTES, SeekMode::relative);
    }
    FixInstrument(in);
    for (uint32_t k = 0; k < sample_count; ++k) {
        in.samples[k] = LoadSampleHeader(sample_header_size, index, k);
        if (!in.samples[k]) return false;
    }
    for (uint32_t k = 0; k < sample_count; ++k)
        LoadSampleData(*in.samples[k]);
    return true;
}

}  // namespace

void FillLoopImage(const Sample& s, int16_t* image) {
    const uint32_t values = LoopImageValues(s.loop_image_loops, s.loop_length);
    const int16_t* loop = s.data + s.loop_start;
    for (uint32_t j = 0, k = 0; j < values; ++j) {
        image[j] = loop[k];
        k = k + 1 == s.loop_length ? 0 : k + 1;
    }
}

bool LoadModule() {
    song_state.module_source->Open();
    uint8_t h[MODULE_HEADER_READ];
    Read(h, sizeof h);
    if (song_state.keep_texts) {
        KeepName(song_state.tracker, h + TRACKER_OFFSET, TRACKER_BYTES);
        song_state.format_version = U16(h + VERSION_OFFSET);
    }
    Seek(60 + static_cast<int64_t>(U32(h + 60)), SeekMode::absolute);

    // The title keeps the printable bytes 0x20..0x7F of the name, in order; others are
    // dropped, not replaced. Set before any check, like the rest of the header.
    char* title = song_state.title;
    std::memset(title, 0, sizeof song_state.title);
    size_t title_length = 0;
    for (uint32_t i = 0; i < TITLE_BYTES; ++i) {
        const uint8_t b = h[TITLE_OFFSET + i];
        if (b >= 0x20 && b <= 0x7F) title[title_length++] = static_cast<char>(b);
    }

    song = Song{};
    song.song_length = U16(h + 64);
    song.restart_pos = U16(h + 66);
    const uint16_t channel_word = U16(h + 68);
    const uint16_t file_patterns = U16(h + 70);
    song.instrument_count = U16(h + 72);
    song.flags = U16(h + 74);
    song.initial_speed = U16(h + 76);
    song.initial_bpm = U16(h + 78);
    std::memcpy(song.order_table, h + 80, sizeof song.order_table);

    if (file_patterns == 0 || song.song_length == 0 || song.song_length > 256) return false;
    // Slots up to the highest pattern that the used part of the order table names.
    const uint32_t highest =
        *std::max_element(song.order_table, song.order_table + song.song_length);
    song.pattern_count = static_cast<uint16_t>(std::max<uint32_t>(highest + 1, file_patterns));

    const uint32_t channels = channel_word & 0xFF;
    if (channels == 0 || channels > MAX_CHANNELS) return false;
    song.channel_count = channels;
    song.global_vol_slide = static_cast<uint8_t>(channel_word >> 8);
    const uint8_t instruments = static_cast<uint8_t>(song.instrument_count);

    // One block for the fixed arrays; each size is a multiple of 8, so every array that
    // follows stays aligned.
    static_assert(sizeof(Voice) % alignof(Channel) == 0 &&
                  sizeof(Channel) % alignof(Pattern) == 0 &&
                  sizeof(Pattern) % alignof(Instrument) == 0);
    const size_t voice_bytes = 2 * channels * sizeof(Voice);
    const size_t channel_bytes = channels * sizeof(Channel);
    const size_t pattern_bytes = song.pattern_count * sizeof(Pattern);
    const size_t instrument_bytes = instruments * sizeof(Instrument);
    auto* block = static_cast<uint8_t*>(
        AllocZeroed(voice_bytes + channel_bytes + pattern_bytes + instrument_bytes));
    if (!block) return false;
    song.voices = reinterpret_cast<Voice*>(block);
    song.channels = reinterpret_cast<Channel*>(block + voice_bytes);
    song.patterns = reinterpret_cast<Pattern*>(block + voice_bytes + channel_bytes);
    song.instruments =
        instruments
            ? reinterpret_cast<Instrument*>(block + voice_bytes + channel_bytes + pattern_bytes)
            : nullptr;
    for (uint32_t k = 0; k < channels; ++k) {
        song.channels[k].voice = &song.voices[2 * k];
        song.voices[2 * k].step = uint64_t{1} << 32;  // 32.32: one source value per frame
    }

    song.tick_length = TickFrames(song.initial_bpm, OutputRate());
    song.global_volume = 64;
    song.speed = song.initial_speed;  // 0 is the sequencer's to handle

    for (uint32_t p = 0; p < file_patterns; ++p) {
        uint8_t ph[PATTERN_HEADER_BYTES];
        Read(ph, sizeof ph);
        Pattern& pattern = song.patterns[p];
        pattern.row_count = U16(ph + 5);
        if (U16(ph + 7) == 0) continue;  // no cell data: no cells, any row count
        if (pattern.row_count == 0 || pattern.row_count > MAX_PATTERN_ROWS) return false;
        const size_t cell_count = static_cast<size_t>(pattern.row_count) * channels;
        pattern.cells = static_cast<PatternCell*>(AllocZeroed(cell_count * sizeof(PatternCell)));
        if (!pattern.cells) return false;
        ReadPatternCells(pattern.cells, cell_count, instruments);
    }
    for (uint32_t p = file_patterns; p <= highest; ++p) {
        Pattern& pattern = song.patterns[p];
        pattern.row_count = EMPTY_PATTERN_ROWS;
        pattern.cells = static_cast<PatternCell*>(
            AllocZeroed(static_cast<size_t>(EMPTY_PATTERN_ROWS) * channels * sizeof(PatternCell)));
        if (!pattern.cells) return false;
    }

    // Sequencer start state (already zero from the reset above, set for the reader): the
    // first row tick plays order 0, row 0.
    song.tick_frames_left = 0;
    song.tick = 0;
    song.row_delay_ticks = 0;
    song.next_order = 0;
    song.next_row = 0;

    // The kept names come from the heap but not from the song's memory limit, and a heap that
    // refuses them leaves them out: keeping them never changes what loads.
    if (song_state.keep_texts && instruments != 0) {
        song_state.names = static_cast<InstrumentNames*>(
            HeapAlloc(song_state.player_heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE,
                      instruments * sizeof(InstrumentNames)));
        if (song_state.names) song_state.named_instruments = instruments;
    }
    for (uint32_t i = 0; i < instruments; ++i)
        if (!LoadInstrument(song.instruments[i], i)) return false;
    return true;
}
