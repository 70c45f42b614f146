// The packer of the executable song: turns a module into the packed form that the program's
// decoder reads (shell/unpack.h), once, when the program is built. It finds the module's
// sample data, stores each sample in the form whose bytes are the most predictable, and
// parses the whole into literals and matches by cost, in several passes, each priced by the
// statistics of the one before. Deterministic: integer arithmetic only, so every machine packs
// a file to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

using Bytes = std::vector<uint8_t>;

// One stretch of sample values in a module: `values` values of 1 or 2 bytes from byte
// `start` on, and the kind the packer stores them as (shell/unpack.h: bit 0 16-bit values,
// bits 1 and 2 the SampleForm).
struct SampleRegion {
    uint32_t start;
    uint32_t values;
    uint32_t kind;
};

// The sample data of an XM module as its headers lay it out, in file order, every region
// inside the file and after the one before (kind: only the width, the form as stored). A
// sample that runs past the end of the file is cut there; where the headers stop making
// sense the list ends. Anything that is not an XM module gives none.
std::vector<SampleRegion> FindSampleRegions(const Bytes& module);

struct PackOptions {
    // Earlier places with the same first two bytes that the match search looks at, per
    // position.
    uint32_t search_depth = 512;
    // Parsing passes; each is priced by the statistics of the one before. The embedded song
    // gains little beyond 12.
    uint32_t passes = 12;
};

// The options for an input of this size: everything for small inputs (the embedded song),
// less search for large ones, so that a 3 MB module packs in seconds.
PackOptions OptionsForSize(size_t size);

// The module's sample regions (FindSampleRegions), each in the form whose bytes have the
// least order-0 entropy (16-bit values: their low and their high bytes apart).
std::vector<SampleRegion> ChooseSampleForms(const Bytes& module);

// The packed form of `bytes` with the given regions, which must lie inside `bytes`, each
// after the one before, with at least one value. Unpack gives `bytes` back. Empty when
// `bytes` has 2 GiB or more.
Bytes Pack(const Bytes& bytes, const std::vector<SampleRegion>& regions,
           const PackOptions& options);
// With the regions that ChooseSampleForms finds, and the options for its size.
inline Bytes Pack(const Bytes& bytes) {
    return Pack(bytes, ChooseSampleForms(bytes), OptionsForSize(bytes.size()));
}

}  // namespace pack
