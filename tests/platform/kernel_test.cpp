// The POSIX kernel layer: the private heap (zero-filled, aligned, bounded, freed at once), the
// resource table's name lookup, and the file calls at their edges.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/stand_ins.h"
#include "platform/win32_kernel.h"
#include "tests/support/files.h"

namespace {

TEST(Heap, BlocksAreZeroedAlignedAndDistinct) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    // Small blocks share chunks (growing ones: 100000 and 200000 bytes outgrow the first
    // chunks), large ones get their own; all must read as zero.
    for (SIZE_T size : {SIZE_T{1}, SIZE_T{24}, SIZE_T{1000}, SIZE_T{100000}, SIZE_T{200000},
                        SIZE_T{300000}, SIZE_T{3} << 20}) {
        auto* a = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size));
        auto* b = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_NO_SERIALIZE, size));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
        EXPECT_TRUE(b >= a + size || a >= b + size) << "blocks overlap at " << size;
        for (SIZE_T i = 0; i < size; i += 997)
            ASSERT_EQ(a[i] | b[i], 0) << size << " " << i;
        EXPECT_EQ(a[size - 1] | b[size - 1], 0);
        std::memset(a, 0xFF, size);  // writable to its last byte (ASan checks the edges)
    }
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heap, RefusesBlocksPastItsBound) {
    HANDLE heap = HeapCreate(0, 0, 0);
    EXPECT_EQ(HeapAlloc(heap, 0, HEAP_LIMIT + 1), nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, SIZE_MAX), nullptr);  // no wrap in the rounding
    void* half = HeapAlloc(heap, 0, HEAP_LIMIT / 2);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, HEAP_LIMIT / 2 + 16), nullptr);  // the sum counts
    EXPECT_NE(HeapAlloc(heap, 0, 4096), nullptr);  // a refusal leaves the heap usable
    EXPECT_TRUE(HeapDestroy(heap));

    HANDLE small = HeapCreate(HEAP_NO_SERIALIZE, 0, 1 << 16);  // a lower maximum holds too
    EXPECT_NE(HeapAlloc(small, 0, 1 << 15), nullptr);
    EXPECT_EQ(HeapAlloc(small, 0, 1 << 15 | 1), nullptr);
    EXPECT_TRUE(HeapDestroy(small));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 16), nullptr);
}

TEST(Resources, FindsTextAndNumericNamesAsWin32Does) {
    static const unsigned char greeting[] = "hello";
    static const unsigned char numbered[] = {1, 2, 3};
    static ResourceEntry text = {"Greeting", 0, greeting, 5, nullptr};
    static ResourceEntry number = {nullptr, 7, numbered, 3, nullptr};
    RegisterResource(&text);
    RegisterResource(&number);
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), self);

    struct Case {
        HMODULE module;
        LPCSTR name;
        const unsigned char* data;  // null: not found
        DWORD size;
    };
    const Case cases[] = {
        {nullptr, "Greeting", greeting, 5},
        {self, "gREETING", greeting, 5},
        {nullptr, MAKEINTRESOURCEA(7), numbered, 3},
        {nullptr, "#7", numbered, 3},
        {nullptr, "7", nullptr, 0},  // a text, not an identifier
        {nullptr, "#8", nullptr, 0},
        {nullptr, "Greetings", nullptr, 0},
        {reinterpret_cast<HMODULE>(0x1234), "Greeting", nullptr, 0},  // another module
    };
    for (const Case& c : cases) {
        HRSRC found = FindResourceA(c.module, c.name, RT_RCDATA);
        EXPECT_EQ(found != nullptr, c.data != nullptr) << (IS_INTRESOURCE(c.name) ? "id" : c.name);
        EXPECT_EQ(SizeofResource(c.module, found), c.size);
        EXPECT_EQ(LoadResource(c.module, found), c.data);
    }
    EXPECT_EQ(FindResourceA(nullptr, "Greeting", MAKEINTRESOURCEA(6)), nullptr);  // other type
}

TEST(Files, OpenReadSeekAndClose) {
    const std::string path = testkit::ScratchPath("kernel_file.bin");
    std::ofstream(path, std::ios::binary) << "0123456789";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD got = 99;
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));  // the end is not an error
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    LONG high = 1;  // 4 GiB + 2: past the end is allowed, and reads nothing
    EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
    EXPECT_EQ(high, 1);
    EXPECT_TRUE(ReadFile(file, buffer, 8, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(CloseHandle(file));
    std::remove(path.c_str());

    errno = 0;
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(CreateFileA(testing::TempDir().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buffer, 1, &got, nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

}  // namespace
