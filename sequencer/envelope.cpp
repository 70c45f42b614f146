// Instrument envelopes: one step per tick of a channel's volume or panning envelope, through
// up to 12 (tick, value) points with an optional sustain point and loop, and the jump to a
// tick (effect L) that lands where the steps would have. Values are 16.16 fixed point,
// 0..64 << 16; outputs 0..64.
// Runs on the rendering thread inside SequencerTick: no allocation, no blocking, no I/O.
#include "sequencer/envelope.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int32_t ENVELOPE_MAX = 64;
constexpr int32_t VALUE_MAX = ENVELOPE_MAX << 16;  // 16.16
// The envelope clock only ever meets point ticks of 0..65535; once past them it can stop
// counting (at 65536) without changing what it reaches, and without overflowing.
constexpr int32_t TICK_LIMIT = 65536;

// The fields of one envelope, chosen once per call.
struct EnvelopeState {
    int32_t& tick;
    int32_t& point;
    int32_t& slope;
    int32_t& value;
    int32_t& out;
    uint8_t& done;
};

struct EnvelopeShape {
    const EnvelopePoint* points;
    int32_t count;  // limited to the 12 stored points
    // Indexes at or past the count are ignored: -1 never matches a point index.
    int32_t sustain;
    int32_t loop_start;
    int32_t loop_end;
    uint8_t flags;
};

int32_t Index(uint8_t index, int32_t count) {
    return index < count ? index : -1;
}

EnvelopeShape Shape(const EnvelopePoint* points, uint8_t count, uint8_t sustain, uint8_t loop_start,
                    uint8_t loop_end, uint8_t flags) {
    const int32_t n = std::min<int32_t>(count, MAX_ENVELOPE_POINTS);
    // A loop needs both ends among the points; otherwise it is off.
    const bool loop_ok = loop_start < n && loop_end < n;
    return {points, n, Index(sustain, n), loop_ok ? loop_start : -1, loop_ok ? loop_end : -1,
            flags};
}

// Point values are 0..64 after load; limiting them here keeps every value and slope in range
// whatever the records hold.
int32_t Y(const EnvelopePoint& p) {
    return std::min<int32_t>(p.y, ENVELOPE_MAX);
}

// The 16.16 change per tick from one point to the next: (dy << 16) / dx, |dy| <= 64, so the
// slope is within +-2^22; signed division truncating toward zero; equal ticks give a flat
// segment.
int32_t Slope(const EnvelopePoint& from, const EnvelopePoint& to) {
    const int32_t dx = static_cast<int32_t>(to.x) - from.x;
    return dx == 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(Y(to) - Y(from)) << 16) / dx);
}

void Advance(int32_t& tick) {
    if (tick < TICK_LIMIT) ++tick;
}

void Step(EnvelopeState e, const EnvelopeShape& shape, bool key_off) {
    if (e.done) return;  // frozen on the last point until the next instrument reset
    if (e.point < 0 || e.point >= shape.count) {
        e.value = std::clamp(e.value, 0, VALUE_MAX);
        e.out = e.value >> 16;
        Advance(e.tick);
        return;
    }
    if (e.tick != shape.points[e.point].x) {
        // Between points. A point behind the clock is never reached, so the value would run
        // on: it is held within 0..64.
        e.value = static_cast<int32_t>(std::clamp(static_cast<int64_t>(e.value) + e.slope,
                                                  int64_t{0}, static_cast<int64_t>(VALUE_MAX)));
        e.out = e.value >> 16;
        Advance(e.tick);
        return;
    }
    // Point reached. The loop test uses the index before the jump, the sustain test after.
    if ((shape.flags & ENV_LOOP) && e.point == shape.loop_end) {
        e.point = shape.loop_start;
        e.tick = shape.points[e.point].x;
    }
    const EnvelopePoint& here = shape.points[e.point];
    e.out = Y(here);
    if (e.point == shape.count - 1) {
        e.done = 1;
        return;
    }
    if ((shape.flags & ENV_SUSTAIN) && e.point == shape.sustain && !key_off) return;  // held
    const EnvelopePoint& next = shape.points[e.point + 1];
    e.value = Y(here) << 16;
    e.slope = Slope(here, next);
    ++e.point;
    e.out = e.value >> 16;
    Advance(e.tick);
}

// Where the steps would have brought the envelope at `tick`: between two points the value
// runs along their segment, from the earlier point's tick on.
void SetPosition(EnvelopeState e, const EnvelopeShape& shape, int32_t tick) {
    const int32_t n = shape.count;
    if (n <= 0) return;
    int32_t k = 0;
    while (k < n - 1 && tick > shape.points[k + 1].x)
        ++k;
    if (k >= n - 1) {
        // After the last point: the envelope is finished there; tick, slope and value stay.
        e.done = 1;
        e.out = Y(shape.points[n - 1]);
        e.point = n - 1;
        return;
    }
    const EnvelopePoint& from = shape.points[k];
    const int32_t slope = Slope(from, shape.points[k + 1]);
    // 64-bit: tick - x can reach -65535 with a slope of up to 2^22. Within 0..64 << 16; on the
    // segment itself the value lies between the two points and the limit changes nothing.
    const int64_t value = std::clamp(int64_t{Y(from)} * 65536 + int64_t{tick - from.x} * slope,
                                     int64_t{0}, static_cast<int64_t>(VALUE_MAX));
    e.done = 0;
    e.tick = tick;
    e.slope = slope;
    e.value = static_cast<int32_t>(value);
    e.out = static_cast<int32_t>(value >> 16);  // 0..64
    e.point = k + 1;                            // the point now being approached
}

EnvelopeState StateOf(Channel& channel, Envelope which) {
    if (which == Envelope::volume)
        return {channel.vol_env_tick,  channel.vol_env_point, channel.vol_env_slope,
                channel.vol_env_value, channel.vol_env_out,   channel.vol_env_done};
    return {channel.pan_env_tick,  channel.pan_env_point, channel.pan_env_slope,
            channel.pan_env_value, channel.pan_env_out,   channel.pan_env_done};
}

EnvelopeShape ShapeOf(const Instrument& instrument, Envelope which) {
    if (which == Envelope::volume)
        return Shape(instrument.vol_env, instrument.vol_env_count, instrument.vol_sustain,
                     instrument.vol_loop_start, instrument.vol_loop_end, instrument.vol_env_flags);
    return Shape(instrument.pan_env, instrument.pan_env_count, instrument.pan_sustain,
                 instrument.pan_loop_start, instrument.pan_loop_end, instrument.pan_env_flags);
}

}  // namespace

void EnvelopeStep(Channel& channel, const Instrument& instrument, Envelope which) {
    channel.update_flags |= which == Envelope::volume ? FLAG_VOLUME : FLAG_PANNING;
    Step(StateOf(channel, which), ShapeOf(instrument, which), channel.key_off != 0);
}

void EnvelopeSetPosition(Channel& channel, const Instrument& instrument, Envelope which,
                         int32_t tick) {
    SetPosition(StateOf(channel, which), ShapeOf(instrument, which), tick);
}
