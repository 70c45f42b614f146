// The wave-out device through SDL's disk driver: what it writes to its file is exactly what
// the device played, so the looping, the position and the reset can be checked byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/stand_ins.h"
#include "platform/win32_mm.h"
#include "platform/win32_thread.h"
#include "tests/support/files.h"

namespace {

constexpr size_t PULL_BYTES = 960 * 4;  // one device callback
const WAVEFORMATEX PCM_48K_STEREO = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};

std::string OutputPath(const char* name) {
    return std::string(VOKZE_BINARY_DIR) + "/audio_test_" + name + ".raw";
}

// The disk driver without pacing: the device runs hundreds of times faster than real time.
void UseDiskDriver(const std::string& path) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
}

// A buffer whose every byte says where it is, so that a shifted or torn copy shows.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(1 + (i * 7 + i / 251) % 255);
    return data;
}

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Splits the file into leading zeros (whole pulls), the played part and trailing zeros
// (whole pulls). Returns the played part's offset, or SIZE_MAX if the file has no such shape.
size_t PlayedStart(const std::vector<uint8_t>& file) {
    size_t start = 0;
    while (start + PULL_BYTES <= file.size() && AllZero(&file[start], PULL_BYTES))
        start += PULL_BYTES;
    return start;
}

uint64_t Position(HWAVEOUT device) {
    MMTIME time{};
    time.wType = TIME_BYTES;
    EXPECT_EQ(waveOutGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, TIME_BYTES);
    return time.u.cb;
}

TEST(AudioDevice, LoopsTheBufferForGoodFromItsFirstByte) {
    std::string path = OutputPath("loop");
    UseDiskDriver(path);
    unsigned open_before = WaveOutOpenCount();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &PCM_48K_STEREO, 0, 0, CALLBACK_NULL),
              MMSYSERR_NOERROR)
        << WaveOutLastError();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(WaveOutOpenCount(), open_before + 1);

    // 3 blocks of 4096 bytes: not a whole number of pulls, so the loop seam falls mid-pull.
    std::vector<uint8_t> ring = Pattern(3 * 4096);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(ring.data());
    header.dwBufferLength = static_cast<DWORD>(ring.size());
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFFu;
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_ERROR);  // one at a time

    // The position grows past several loops, in whole pulls.
    uint64_t position = 0;
    for (int i = 0; i < 5000 && (position = Position(device)) < 10 * ring.size(); ++i)
        Sleep(1);
    EXPECT_GE(position, 10 * ring.size());
    EXPECT_EQ(position % PULL_BYTES, 0u);
    EXPECT_TRUE(header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), WAVERR_STILLPLAYING);

    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(Position(device), 0u);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_FALSE(header.dwFlags & WHDR_PREPARED);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(WaveOutOpenCount(), open_before);

    // zeros, then the ring again and again from byte 0 (a whole number of pulls), then zeros.
    std::vector<uint8_t> file = testkit::ReadBytes(path);
    ASSERT_EQ(file.size() % PULL_BYTES, 0u);
    size_t start = PlayedStart(file);
    size_t played = 0;
    while (start + played < file.size() && file[start + played] == ring[played % ring.size()])
        ++played;
    EXPECT_GE(played, 10 * ring.size());
    EXPECT_EQ(played % PULL_BYTES, 0u);
    EXPECT_TRUE(AllZero(file.data() + start + played, file.size() - start - played));
}

TEST(AudioDevice, UnloopedBufferPlaysOnceThenSilence) {
    std::string path = OutputPath("once");
    UseDiskDriver(path);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &PCM_48K_STEREO, 0, 0, CALLBACK_NULL),
              MMSYSERR_NOERROR)
        << WaveOutLastError();
    std::vector<uint8_t> sound = Pattern(10000);  // ends mid-pull
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(sound.data());
    header.dwBufferLength = static_cast<DWORD>(sound.size());
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_UNPREPARED);
    waveOutPrepareHeader(device, &header, sizeof header);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
    for (int i = 0; i < 5000 && Position(device) < sound.size(); ++i)
        Sleep(1);
    Sleep(20);                                  // a few more pulls of silence
    EXPECT_EQ(Position(device), sound.size());  // only the buffer's bytes count
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    waveOutUnprepareHeader(device, &header, sizeof header);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    std::vector<uint8_t> file = testkit::ReadBytes(path);
    size_t start = PlayedStart(file);
    ASSERT_GE(file.size(), start + sound.size());
    EXPECT_EQ(std::memcmp(file.data() + start, sound.data(), sound.size()), 0);
    EXPECT_TRUE(AllZero(file.data() + start + sound.size(), file.size() - start - sound.size()));
}

TEST(AudioDevice, RefusesWhatItCannotPlayExactly) {
    UseDiskDriver(OutputPath("refused"));
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        UINT device_id;
        MMRESULT expected;
    };
    const Case cases[] = {
        {"44100 Hz", {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"mono", {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"8-bit", {WAVE_FORMAT_PCM, 2, 48000, 96000, 2, 8, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"not PCM", {3, 2, 48000, 192000, 4, 16, 0}, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"device 0", PCM_48K_STEREO, 0, MMSYSERR_BADDEVICEID},
    };
    unsigned open_before = WaveOutOpenCount();
    for (const Case& c : cases) {
        HWAVEOUT device = reinterpret_cast<HWAVEOUT>(&open_before);
        EXPECT_EQ(waveOutOpen(&device, c.device_id, &c.format, 0, 0, CALLBACK_NULL), c.expected)
            << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    EXPECT_EQ(WaveOutOpenCount(), open_before);
    // A missing device is refused on every call, never dereferenced.
    MMTIME time{};
    WAVEHDR header{};
    EXPECT_EQ(waveOutGetPosition(nullptr, &time, sizeof time), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(nullptr, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST(AudioDevice, NoDeviceKeepsSdlsReason) {
    // The disk driver cannot create its file: the open fails as a missing device would.
    UseDiskDriver("/nonexistent-folder/out.raw");
    unsigned open_before = WaveOutOpenCount();
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &PCM_48K_STEREO, 0, 0, CALLBACK_NULL),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
    EXPECT_STRNE(WaveOutLastError(), "");
    EXPECT_EQ(WaveOutOpenCount(), open_before);
}

}  // namespace
