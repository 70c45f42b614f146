// The packer's coder: the prices of decisions, the match search, the parse by cost and the
// range encoder. Every decision written here has its twin in the decoder (shell/unpack.cpp),
// in the same order and under the same probability.
#include "tools/pack/pack.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "shell/unpack.h"

namespace pack {
namespace {

constexpr uint32_t PROBABILITY_ONE = 1u << PROBABILITY_BITS;
// Where adaptation keeps every probability: a step of p >> ADAPT_SHIFT (or of its complement's)
// is 0 within this of either end (AdaptToZero stops at 4065, AdaptToOne at 31).
constexpr uint32_t PROBABILITY_LOW = (1u << ADAPT_SHIFT) - 1;
constexpr uint32_t PROBABILITY_HIGH = PROBABILITY_ONE - PROBABILITY_LOW;

constexpr uint32_t MAX_MATCH = 1u << 20;
// A match at least this long is taken at once, without weighing anything inside it: runs of
// silence would otherwise cost quadratic time.
constexpr uint32_t TAKE_AT_ONCE = 1024;
// Up to this length every length of a match is weighed; beyond, only its longest.
constexpr uint32_t EVERY_LENGTH_UP_TO = 128;
constexpr uint32_t PRICED_LENGTHS = 4096;  // lengths with a price table

// Prices are in 1/256 bit.
constexpr uint32_t PRICE_SHIFT = 8;

// log2(x) x 256 for x >= 1, rounded down: the whole part from the top bit, then each bit of
// the fraction from squaring the mantissa m (1.31 fixed point, 1 <= m < 2): m^2 >= 2 means
// the next fraction bit is 1, and m^2 / 2 goes on.
uint32_t Log2Scaled(uint32_t x) {
    const uint32_t whole = 31 - static_cast<uint32_t>(std::countl_zero(x));
    uint64_t m = uint64_t{x} << (31 - whole);
    uint32_t result = whole << PRICE_SHIFT;
    for (uint32_t bit = 1u << (PRICE_SHIFT - 1); bit != 0; bit >>= 1) {
        m = m * m >> 31;  // below 2^33
        if (m >= uint64_t{1} << 32) {
            m >>= 1;
            result |= bit;
        }
    }
    return result;
}

// The price of a decision whose outcome had probability q / 4096: -log2(q / 4096).
struct PriceTable {
    uint32_t of[PROBABILITY_ONE];
    PriceTable() {
        of[0] = PROBABILITY_BITS << PRICE_SHIFT;  // never asked
        for (uint32_t q = 1; q < PROBABILITY_ONE; ++q)
            of[q] = (PROBABILITY_BITS << PRICE_SHIFT) - Log2Scaled(q);
    }
};
const PriceTable PRICES;

uint32_t DecisionPrice(uint16_t p, uint32_t bit) {
    return PRICES.of[bit ? PROBABILITY_ONE - p : p];
}

uint16_t* Slots(CoderModel& m) {
    return reinterpret_cast<uint16_t*>(&m);
}

CoderModel StartModel() {
    CoderModel m;
    std::fill_n(Slots(m), PROBABILITY_SLOTS, PROBABILITY_START);
    return m;
}

// How often each probability of the model decided 0 and 1 in a pass.
struct Tally {
    uint32_t zeros = 0;
    uint32_t ones = 0;
};
using Tallies = std::vector<Tally>;

// The prices that one pass of the parse works with: each probability fixed at what the
// previous pass measured (or one half at first), with the prices of whole literals and of the
// common lengths worked out once.
struct Prices {
    CoderModel model;
    uint32_t literal[1 << LITERAL_CONTEXT_BITS][256];
    uint32_t length[2][PRICED_LENGTHS];  // [repeat][length], lengths 2 and up

    explicit Prices(const Tallies* tallies) : model(StartModel()) {
        if (tallies) {
            for (uint32_t i = 0; i < PROBABILITY_SLOTS; ++i) {
                // (zeros + 1/2) / (decisions + 1), kept where adaptation can reach.
                const uint64_t zeros = (*tallies)[i].zeros, all = zeros + (*tallies)[i].ones;
                const uint64_t p = (2 * zeros + 1) * PROBABILITY_ONE / (2 * all + 2);
                Slots(model)[i] = static_cast<uint16_t>(
                    std::clamp<uint64_t>(p, PROBABILITY_LOW, PROBABILITY_HIGH));
            }
        }
        for (uint32_t c = 0; c < (1 << LITERAL_CONTEXT_BITS); ++c) {
            for (uint32_t byte = 0; byte < 256; ++byte) {
                uint32_t price = 0;
                for (uint32_t symbol = 1; symbol < 256;) {
                    const uint32_t bit = byte >> (7 - (31 - std::countl_zero(symbol))) & 1;
                    price += DecisionPrice(model.literal[c][symbol], bit);
                    symbol = symbol << 1 | bit;
                }
                literal[c][byte] = price;
            }
        }
        for (uint32_t r = 0; r < 2; ++r) {
            for (uint32_t l = 2; l < PRICED_LENGTHS; ++l)
                length[r][l] = Number(model.length[r], l - 1);
        }
    }

    uint32_t Number(const NumberModel& m, uint32_t n) const {
        const uint32_t bits =
            31 - static_cast<uint32_t>(std::countl_zero(n));  // below the leading 1
        uint32_t price = 0;
        for (uint32_t i = 0; i < bits; ++i) {
            price += DecisionPrice(m.more[i], 1);
            price += DecisionPrice(m.bit[i], n >> (bits - 1 - i) & 1);
        }
        // After the most bits a number can have, the decoder asks no more.
        return bits < NUMBER_BITS ? price + DecisionPrice(m.more[bits], 0) : price;
    }

    uint32_t Length(uint32_t repeat, uint32_t l) const {
        return l < PRICED_LENGTHS ? length[repeat][l] : Number(model.length[repeat], l - 1);
    }
};

// One step of a parse: a literal (length 0) or a match.
struct Step {
    uint32_t length;
    uint32_t offset;
    bool repeat;  // the match repeats the last offset
};

struct Candidate {
    uint32_t length;
    uint32_t offset;
};

uint32_t CommonLength(const Bytes& t, uint32_t a, uint32_t b, uint32_t limit) {
    uint32_t l = 0;
    while (l < limit && t[a + l] == t[b + l])
        ++l;
    return l;
}

// The cheapest parse of t under the prices: a shortest path over the positions, where each
// position remembers the decoder's state on the cheapest way there (the last offset, whether
// the step before was a match).
std::vector<Step> Parse(const Bytes& t, const Prices& prices, uint32_t search_depth) {
    const uint32_t n = static_cast<uint32_t>(t.size());
    struct Node {
        uint64_t price = std::numeric_limits<uint64_t>::max();
        uint32_t length = 0;  // of the step that ends here
        uint32_t offset = 0;  // of that step
        uint32_t last_offset = 0;
        bool repeat = false;
        bool after_match = false;
    };
    std::vector<Node> nodes(n + 1);
    nodes[0].price = 0;
    // The match search: for each two-byte value the last position where it starts, and for
    // each position the one before it with the same two bytes.
    std::vector<int32_t> head(1 << 16, -1);
    std::vector<int32_t> chain(n, -1);
    const auto insert = [&](uint32_t pos) {
        if (pos + 1 >= n) return;
        const uint32_t key = uint32_t{t[pos]} | uint32_t{t[pos + 1]} << 8;
        chain[pos] = head[key];
        head[key] = static_cast<int32_t>(pos);
    };
    const auto reach = [&](uint32_t to, uint64_t price, const Node& from, uint32_t length,
                           uint32_t offset, bool repeat) {
        Node& node = nodes[to];
        if (price >= node.price) return;
        node = {price, length, offset, length ? offset : from.last_offset, repeat, length != 0};
    };
    std::vector<Candidate> candidates;

    for (uint32_t pos = 0; pos < n; ++pos) {
        const uint32_t limit = std::min(n - pos, MAX_MATCH);
        candidates.clear();
        if (limit >= 2) {
            const uint32_t key = uint32_t{t[pos]} | uint32_t{t[pos + 1]} << 8;
            uint32_t best = 1;
            uint32_t depth = 0;
            for (int32_t j = head[key]; j >= 0 && depth < search_depth;
                 j = chain[static_cast<uint32_t>(j)], ++depth) {
                const uint32_t earlier = static_cast<uint32_t>(j);
                if (t[earlier + best] != t[pos + best]) continue;  // cannot be longer
                const uint32_t l = CommonLength(t, earlier, pos, limit);
                if (l <= best) continue;
                best = l;
                candidates.push_back({l, pos - earlier});
                if (l == limit || l >= TAKE_AT_ONCE) break;
            }
        }
        insert(pos);
        const Node here = nodes[pos];
        if (here.price == std::numeric_limits<uint64_t>::max()) continue;
        const uint32_t after = here.after_match;
        const uint64_t match_price = here.price + DecisionPrice(prices.model.is_match[after], 1);

        if (!candidates.empty() && candidates.back().length >= TAKE_AT_ONCE) {
            const Candidate c = candidates.back();
            const uint64_t price =
                match_price + (after ? 0 : DecisionPrice(prices.model.is_repeat, 0)) +
                prices.Number(prices.model.offset, c.offset) + prices.Length(0, c.length);
            reach(pos + c.length, price, here, c.length, c.offset, false);
            for (uint32_t skipped = pos + 1; skipped < pos + c.length; ++skipped)
                insert(skipped);
            pos += c.length - 1;
            continue;
        }

        reach(pos + 1,
              here.price + DecisionPrice(prices.model.is_match[after], 0) +
                  prices.literal[LiteralContext(t.data(), pos)][t[pos]],
              here, 0, 0, false);

        const auto weigh = [&](uint32_t shortest, uint32_t longest, uint64_t base, uint32_t offset,
                               uint32_t repeat) {
            for (uint32_t l = shortest; l <= longest; ++l) {
                if (l > EVERY_LENGTH_UP_TO && l != longest) {
                    l = longest - 1;  // to the longest only
                    continue;
                }
                reach(pos + l, base + prices.Length(repeat, l), here, l, offset, repeat);
            }
        };
        const uint32_t last = here.last_offset;
        if (!after && last != 0 && last <= pos) {
            const uint32_t l = CommonLength(t, pos - last, pos, limit);
            if (l >= 2) {
                weigh(2, l, match_price + DecisionPrice(prices.model.is_repeat, 1), last, 1);
            }
        }
        const uint64_t fresh = match_price + (after ? 0 : DecisionPrice(prices.model.is_repeat, 0));
        uint32_t shortest = 2;
        for (const Candidate& c : candidates) {
            weigh(shortest, c.length, fresh + prices.Number(prices.model.offset, c.offset),
                  c.offset, 0);
            shortest = c.length + 1;
        }
    }

    std::vector<Step> steps;
    for (uint32_t pos = n; pos > 0;) {
        const Node& node = nodes[pos];
        steps.push_back({node.length, node.offset, node.repeat});
        pos -= node.length ? node.length : 1;
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// The range encoder: `low` is the bottom of the interval, with a carry into bit 32 that is
// added to the bytes still held back (one byte, then any 0xFF bytes a carry would change).
class RangeEncoder {
  public:
    void Bit(uint16_t& p, uint32_t bit) {
        const uint32_t bound = (range_ >> PROBABILITY_BITS) * p;
        if (bit) {
            low_ += bound;
            range_ -= bound;
            p = AdaptToOne(p);
        } else {
            range_ = bound;
            p = AdaptToZero(p);
        }
        while (range_ < RANGE_BOTTOM) {
            range_ <<= 8;
            ShiftLow();
        }
    }

    // Five shifts push out all of `low`; the decoder reads exactly the bytes written.
    Bytes Finish() && {
        for (int i = 0; i < 5; ++i)
            ShiftLow();
        return std::move(out_);
    }

  private:
    void ShiftLow() {
        if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = static_cast<uint8_t>(low_ >> 32);
            uint8_t held = cache_;
            do {
                // The very first byte held is always 0 (no carry can reach it): not written,
                // the decoder starts from the next four.
                if (!first_) out_.push_back(static_cast<uint8_t>(held + carry));
                first_ = false;
                held = 0xFF;
            } while (--held_count_ != 0);
            cache_ = static_cast<uint8_t>(low_ >> 24);
        }
        ++held_count_;
        low_ = (low_ & 0x00FFFFFF) << 8;
    }

    Bytes out_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFF;
    uint8_t cache_ = 0;
    uint64_t held_count_ = 1;
    bool first_ = true;
};

// The decisions of one stream, in the decoder's order, with the tally of each probability.
class StreamWriter {
  public:
    StreamWriter() : model_(StartModel()), tallies_(PROBABILITY_SLOTS) {}

    void Decide(uint16_t& p, uint32_t bit) {
        Tally& tally = tallies_[static_cast<size_t>(&p - Slots(model_))];
        ++(bit ? tally.ones : tally.zeros);
        encoder_.Bit(p, bit);
    }

    // n: 1 .. 2^31 - 1.
    void Number(NumberModel& m, uint32_t n) {
        const uint32_t bits = 31 - static_cast<uint32_t>(std::countl_zero(n));
        for (uint32_t i = 0; i < bits; ++i) {
            Decide(m.more[i], 1);
            Decide(m.bit[i], n >> (bits - 1 - i) & 1);
        }
        // After the most bits a number can have, the decoder asks no more.
        if (bits < NUMBER_BITS) Decide(m.more[bits], 0);
    }

    void Steps(const Bytes& t, const std::vector<Step>& steps) {
        uint32_t pos = 0;
        uint32_t after = 0;
        for (const Step& s : steps) {
            if (s.length == 0) {
                Decide(model_.is_match[after], 0);
                uint16_t* tree = model_.literal[LiteralContext(t.data(), pos)];
                for (uint32_t symbol = 1, byte = t[pos]; symbol < 256;) {
                    const uint32_t bit = byte >> 7 & 1;
                    byte <<= 1;
                    Decide(tree[symbol], bit);
                    symbol = symbol << 1 | bit;
                }
                ++pos;
                after = 0;
                continue;
            }
            Decide(model_.is_match[after], 1);
            if (!after) Decide(model_.is_repeat, s.repeat);
            if (!s.repeat) Number(model_.offset, s.offset);
            Number(model_.length[s.repeat], s.length - 1);
            pos += s.length;
            after = 1;
        }
    }

    void Regions(const std::vector<SampleRegion>& regions) {
        uint32_t cursor = 0;
        for (const SampleRegion& r : regions) {
            Decide(model_.more_regions, 1);
            Number(model_.region, r.start - cursor + 1);
            Number(model_.region, r.values);
            Number(model_.region, r.kind + 1);
            cursor = r.start + r.values * ((r.kind & 1) + 1);
        }
        Decide(model_.more_regions, 0);
    }

    Bytes Finish() && { return std::move(encoder_).Finish(); }
    const Tallies& tallies() const { return tallies_; }

  private:
    CoderModel model_;
    RangeEncoder encoder_;
    Tallies tallies_;
};

uint32_t Width(const SampleRegion& r) {
    return (r.kind & 1) + 1;
}
uint32_t Form(const SampleRegion& r) {
    return r.kind >> 1;
}

// The region's values in the region's form, into out (values x width bytes; 16-bit values
// low bytes first, then high bytes).
void StoreRegion(const Bytes& bytes, const SampleRegion& r, uint8_t* out) {
    const bool wide = Width(r) == 2;
    uint32_t sum = 0, before = 0;
    for (uint32_t i = 0; i < r.values; ++i) {
        const uint8_t* at = &bytes[r.start + i * Width(r)];
        const uint32_t x = wide ? uint32_t{at[0]} | uint32_t{at[1]} << 8 : uint32_t{at[0]};
        sum += x;
        uint32_t v = x;
        if (Form(r) == SAMPLE_SUMMED) v = sum;
        if (Form(r) == SAMPLE_DIFFERENCED) v = x - before;
        before = x;
        out[i] = static_cast<uint8_t>(v);
        if (wide) out[r.values + i] = static_cast<uint8_t>(v >> 8);
    }
}

// The module with every region's values in the region's form: what the decoder's operations
// produce, before it restores the regions.
Bytes Transformed(const Bytes& bytes, const std::vector<SampleRegion>& regions) {
    Bytes t = bytes;
    for (const SampleRegion& r : regions)
        StoreRegion(bytes, r, &t[r.start]);
    return t;
}

Bytes Header(const Bytes& bytes) {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const uint32_t checksum = UnpackedChecksum(bytes.data(), size);
    Bytes h(PACKED_HEADER_BYTES);
    for (size_t i = 0; i < 4; ++i) {
        h[i] = static_cast<uint8_t>(size >> (8 * i));
        h[4 + i] = static_cast<uint8_t>(checksum >> (8 * i));
    }
    return h;
}

// The smallest stream of `passes` passes over the regions' forms.
Bytes Stream(const Bytes& bytes, const std::vector<SampleRegion>& regions, uint32_t passes,
             uint32_t search_depth) {
    const Bytes t = Transformed(bytes, regions);
    Bytes best;
    Tallies measured;
    for (uint32_t pass = 0; pass < std::max(passes, 1u); ++pass) {
        const Prices prices(pass ? &measured : nullptr);
        StreamWriter writer;
        writer.Steps(t, Parse(t, prices, search_depth));
        writer.Regions(regions);
        measured = writer.tallies();
        Bytes stream = std::move(writer).Finish();
        if (best.empty() || stream.size() < best.size()) best = std::move(stream);
    }
    return best;
}

// Order-0 entropy of the bytes, in 1/256 bit.
uint64_t EntropyPrice(const uint8_t* p, uint32_t n) {
    uint32_t counts[256] = {};
    for (uint32_t i = 0; i < n; ++i)
        ++counts[p[i]];
    uint64_t price = 0;
    for (uint32_t c : counts) {
        if (c) price += uint64_t{c} * (Log2Scaled(n) - Log2Scaled(c));
    }
    return price;
}

// The region in the form whose bytes have the least order-0 entropy (16-bit: its two halves
// apart).
SampleRegion CheapestByStatistics(const Bytes& bytes, SampleRegion r) {
    uint64_t best = std::numeric_limits<uint64_t>::max();
    uint32_t best_kind = r.kind;
    Bytes stored(size_t{r.values} * Width(r));
    for (uint32_t form : {SAMPLE_AS_STORED, SAMPLE_SUMMED, SAMPLE_DIFFERENCED}) {
        SampleRegion trial = r;
        trial.kind = (r.kind & 1) | form << 1;
        StoreRegion(bytes, trial, stored.data());
        const uint64_t price = Width(r) == 2 ? EntropyPrice(stored.data(), r.values) +
                                                   EntropyPrice(stored.data() + r.values, r.values)
                                             : EntropyPrice(stored.data(), r.values);
        if (price < best) {
            best = price;
            best_kind = trial.kind;
        }
    }
    r.kind = best_kind;
    return r;
}

// An 8-bit region as stored is the module's own bytes: no region at all.
std::vector<SampleRegion> Needed(const std::vector<SampleRegion>& regions) {
    std::vector<SampleRegion> needed;
    for (const SampleRegion& r : regions) {
        if (r.kind != (0 | SAMPLE_AS_STORED << 1)) needed.push_back(r);
    }
    return needed;
}

}  // namespace

PackOptions OptionsForSize(size_t size) {
    PackOptions options;
    if (size > (128u << 10)) {
        options.search_depth = 32;
        options.passes = 3;
    }
    return options;
}

std::vector<SampleRegion> ChooseSampleForms(const Bytes& module) {
    std::vector<SampleRegion> regions = FindSampleRegions(module);
    for (SampleRegion& r : regions)
        r = CheapestByStatistics(module, r);
    return Needed(regions);
}

Bytes Pack(const Bytes& bytes, const std::vector<SampleRegion>& regions,
           const PackOptions& options) {
    if (bytes.size() >= (size_t{1} << 31)) return {};
    Bytes packed = Header(bytes);
    const Bytes stream = Stream(bytes, regions, options.passes, options.search_depth);
    packed.insert(packed.end(), stream.begin(), stream.end());
    return packed;
}

}  // namespace pack
