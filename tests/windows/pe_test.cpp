// The executable song as a Windows file, for both architectures: within 64 KB with its song,
// address randomisation (with whole base relocations) and DEP on, no section both writable and
// executable, and imports from the four system libraries only. Reads the programs of
// VOKZE_WINDOWS_BUILDS (set by scripts/test.sh) and needs no Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/windows/windows_builds.h"

namespace {

constexpr size_t SIZE_LIMIT = 65536;

constexpr uint16_t DYNAMIC_BASE = 0x0040;
constexpr uint16_t NX_COMPAT = 0x0100;
constexpr uint32_t SECTION_EXECUTE = 0x20000000;
constexpr uint32_t SECTION_WRITE = 0x80000000;
constexpr uint16_t SUBSYSTEM_WINDOWS_GUI = 2;
constexpr uint32_t IMPORT_DIRECTORY = 1;
constexpr uint32_t RELOCATION_DIRECTORY = 5;

struct Section {
    std::string name;
    uint32_t address, virtual_size, raw_offset, raw_size, flags;
};

// The parts of a PE file these checks read. `valid` is false when the headers do not parse.
struct PeFile {
    bool valid = false;
    uint64_t image_base = 0;
    uint16_t dll_characteristics = 0, subsystem = 0;
    std::vector<std::pair<uint32_t, uint32_t>> directories;  // address, size
    std::vector<Section> sections;
    std::vector<std::string> imported_libraries;
};

PeFile ReadPe(const std::vector<uint8_t>& b) {
    PeFile pe;
    const auto u16 = [&](size_t at) -> uint32_t {
        return at + 2 <= b.size() ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 : 0u;
    };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t header = u32(0x3C);
    if (u16(0) != 0x5A4D || u32(header) != 0x00004550) return pe;  // "MZ", "PE\0\0"
    const uint32_t section_count = u16(header + 6);
    const size_t optional = header + 24;
    const bool pe32_plus = u16(optional) == 0x20B;
    pe.image_base =
        pe32_plus ? u32(optional + 24) | uint64_t{u32(optional + 28)} << 32 : u32(optional + 28);
    pe.subsystem = static_cast<uint16_t>(u16(optional + 68));
    pe.dll_characteristics = static_cast<uint16_t>(u16(optional + 70));
    const uint32_t directory_count = u32(optional + (pe32_plus ? 108 : 92));
    for (uint32_t i = 0; i < std::min(directory_count, 16u); ++i) {
        const size_t at = optional + (pe32_plus ? 112 : 96) + 8 * i;
        pe.directories.push_back({u32(at), u32(at + 4)});
    }
    const size_t table = optional + u16(header + 20);
    for (uint32_t i = 0; i < section_count; ++i) {
        const size_t at = table + 40 * i;
        if (at + 40 > b.size()) return pe;
        std::string name(reinterpret_cast<const char*>(&b[at]), 8);
        name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
        pe.sections.push_back(
            {name, u32(at + 12), u32(at + 8), u32(at + 20), u32(at + 16), u32(at + 36)});
    }
    const auto file_offset = [&](uint32_t rva) -> size_t {
        for (const Section& s : pe.sections)
            if (rva >= s.address && rva < s.address + std::max(s.raw_size, s.virtual_size))
                return s.raw_offset + (rva - s.address);
        return b.size();
    };
    if (pe.directories.size() <= IMPORT_DIRECTORY) return pe;
    // The import descriptors (20 bytes each, the name's address at 12), to an empty one.
    for (size_t at = file_offset(pe.directories[IMPORT_DIRECTORY].first); at + 20 <= b.size();
         at += 20) {
        const uint32_t name = u32(at + 12);
        if (name == 0) break;
        std::string library;
        for (size_t c = file_offset(name); c < b.size() && b[c] != 0; ++c)
            library += static_cast<char>(std::toupper(b[c]));
        pe.imported_libraries.push_back(library);
    }
    pe.valid = true;
    return pe;
}

// The sections' bytes where the image puts them (the headers left out).
std::vector<uint8_t> Image(const std::vector<uint8_t>& bytes, const PeFile& pe) {
    std::vector<uint8_t> image;
    for (const Section& s : pe.sections) {
        const size_t end = s.address + std::max(s.raw_size, s.virtual_size);
        if (image.size() < end) image.resize(end);
        const size_t n = std::min<size_t>(
            s.raw_size, bytes.size() - std::min<size_t>(s.raw_offset, bytes.size()));
        std::copy_n(bytes.begin() + s.raw_offset, n, image.begin() + s.address);
    }
    return image;
}

// Moves the image by `delta` with its base relocations, as the loader does; false for an entry
// this program should not have or one outside the image.
bool Relocate(std::vector<uint8_t>& image, const PeFile& pe, uint64_t delta) {
    const auto [table, table_size] = pe.directories[RELOCATION_DIRECTORY];
    const auto u32 = [&](size_t at) {
        return uint32_t{image[at]} | uint32_t{image[at + 1]} << 8 | uint32_t{image[at + 2]} << 16 |
               uint32_t{image[at + 3]} << 24;
    };
    const auto add = [&](size_t at, size_t bytes) {
        uint64_t v = 0;
        for (size_t i = 0; i < bytes; ++i)
            v |= uint64_t{image[at + i]} << (8 * i);
        v += delta;
        for (size_t i = 0; i < bytes; ++i)
            image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    for (size_t block = table; block + 8 <= size_t{table} + table_size;) {
        const uint32_t page = u32(block), block_size = u32(block + 4);
        if (block_size < 8) return false;
        for (size_t e = block + 8; e + 2 <= block + block_size; e += 2) {
            const uint32_t entry = uint32_t{image[e]} | uint32_t{image[e + 1]} << 8;
            const size_t at = page + (entry & 0xFFF);
            const uint32_t type = entry >> 12;
            if (type == 0) continue;  // padding
            const size_t bytes = type == 3 ? 4 : type == 10 ? 8 : 0;
            if (bytes == 0 || at + bytes > image.size()) return false;
            add(at, bytes);
        }
        block += block_size;
    }
    return true;
}

using testkit::WindowsBuilds;

TEST(WindowsProgram, TheExecutableSongFitsIn64KBWithItsProtections) {
    const std::vector<std::string> builds = WindowsBuilds();
    if (builds.empty()) GTEST_SKIP() << "VOKZE_WINDOWS_BUILDS is not set";
    const std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "WINMM.DLL"};
    for (const std::string& build : builds) {
        const std::string program = build + "/shell/vokze.exe";
        SCOPED_TRACE(program);
        const std::vector<uint8_t> bytes = testkit::ReadBytes(program);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LE(bytes.size(), SIZE_LIMIT);

        const PeFile pe = ReadPe(bytes);
        ASSERT_TRUE(pe.valid);
        EXPECT_EQ(pe.subsystem, SUBSYSTEM_WINDOWS_GUI);
        EXPECT_TRUE(pe.dll_characteristics & DYNAMIC_BASE) << "no address randomisation";
        EXPECT_TRUE(pe.dll_characteristics & NX_COMPAT) << "no DEP";
        // Randomisation needs the base relocations to be there.
        ASSERT_GT(pe.directories.size(), RELOCATION_DIRECTORY);
        EXPECT_GT(pe.directories[RELOCATION_DIRECTORY].second, 0u) << "no base relocations";
        for (const Section& s : pe.sections) {
            EXPECT_FALSE((s.flags & SECTION_WRITE) && (s.flags & SECTION_EXECUTE))
                << s.name << " is both writable and executable";
        }
        EXPECT_FALSE(pe.imported_libraries.empty());
        for (const std::string& library : pe.imported_libraries)
            EXPECT_TRUE(allowed.count(library)) << "imports " << library;
    }
}

// vokze_rebased.exe is the same program linked at another base: vokze.exe moved there by its
// own relocations must be it, section for section. A relocation missing from the table would
// crash the program wherever Windows puts it, and Wine never moves it.
TEST(WindowsProgram, TheBaseRelocationsMoveEveryAddress) {
    const std::vector<std::string> builds = WindowsBuilds();
    if (builds.empty()) GTEST_SKIP() << "VOKZE_WINDOWS_BUILDS is not set";
    for (const std::string& build : builds) {
        SCOPED_TRACE(build);
        const std::vector<uint8_t> here = testkit::ReadBytes(build + "/shell/vokze.exe");
        const std::vector<uint8_t> there = testkit::ReadBytes(build + "/shell/vokze_rebased.exe");
        ASSERT_FALSE(there.empty()) << "vokze_rebased.exe is missing (scripts/build-windows.sh)";
        const PeFile a = ReadPe(here), b = ReadPe(there);
        ASSERT_TRUE(a.valid && b.valid);
        ASSERT_NE(a.image_base, b.image_base);
        std::vector<uint8_t> moved = Image(here, a);
        ASSERT_TRUE(Relocate(moved, a, b.image_base - a.image_base));
        const std::vector<uint8_t> expected = Image(there, b);
        ASSERT_EQ(a.sections.size(), b.sections.size());
        for (const Section& s : a.sections) {
            if (s.name == ".reloc") continue;
            const size_t end = s.address + std::max(s.raw_size, s.virtual_size);
            const auto at = [](auto& image, size_t offset) {
                return image.begin() + static_cast<std::ptrdiff_t>(offset);
            };
            const auto first =
                std::mismatch(at(moved, s.address), at(moved, end), at(expected, s.address));
            EXPECT_TRUE(first.first == at(moved, end)) << s.name << " differs at image offset 0x"
                                                       << std::hex << (first.first - moved.begin());
        }
    }
}

}  // namespace
