#include "tools/vokze-xm/output.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/vokze-xm/system.h"
#include "tools/vokze-xm/wav.h"

#ifdef VOKZE_SNDFILE
#include <sndfile.h>
#endif

static_assert(std::endian::native == std::endian::little, "the samples are written as they are");

const char* const KNOWN_FORMATS = "wav, flac, opus, raw";

std::optional<Format> FormatNamed(const std::string& name) {
    if (name == "wav") return Format::wav;
    if (name == "flac") return Format::flac;
    if (name == "opus") return Format::opus;
    if (name == "raw") return Format::raw;
    return std::nullopt;
}

std::optional<Format> FormatOfPath(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // No extension (/dev/null, a FIFO): our own WAV.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format::wav;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "pcm") return Format::raw;
    return FormatNamed(extension);
}

const char* FormatExtension(Format format) {
    switch (format) {
        case Format::wav:
            return "wav";
        case Format::flac:
            return "flac";
        case Format::opus:
            return "opus";
        case Format::raw:
            return "raw";
    }
    return "";
}

std::string FormatProblem(Format format, uint32_t rate) {
    if (format != Format::flac && format != Format::opus) return "";
#ifdef VOKZE_SNDFILE
    if (format == Format::opus && rate != 48000 && rate != 24000 && rate != 16000 &&
        rate != 12000 && rate != 8000)
        return "Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not " + std::to_string(rate);
    return "";
#else
    (void)rate;
    return std::string("this build writes no ") + (format == Format::flac ? "FLAC" : "Opus") +
           " (it was built without libsndfile); known here: wav, raw";
#endif
}

namespace {

// Raw little-endian PCM, as it comes, on stdout.
class RawOutput : public Output {
  public:
    bool Write(const int16_t* samples, uint32_t frames) override {
        if (!error_.empty()) return false;
        const size_t bytes = size_t{frames} * frame_bytes_;
        if (std::fwrite(samples, 1, bytes, stdout) != bytes) {
            error_ = std::strerror(errno);
            return false;
        }
        return true;
    }
    bool Finish() override {
        if (std::fflush(stdout) != 0 && error_.empty()) error_ = std::strerror(errno);
        return error_.empty();
    }
    uint32_t frame_bytes_ = 4;
};

// The WAV writer. Into a regular file: a header with zero sizes first, the data, then the
// header again with the sizes of what was written, also after a failed write (whose partial
// frame is cut off first), so that the file is valid however the render ends; a file that
// never got its header is removed. Whole blocks of silence become holes. Into anything else
// (a pipe, a device) a streaming header.
class WavOutput : public Output {
  public:
    WavOutput(std::FILE* file, const std::string& path, uint32_t rate, uint16_t channels)
        : file_(file), path_(path), rate_(rate), channels_(channels) {
        regular_ = IsRegularFile(file);
        const auto header = wav::Header(rate_, channels_, regular_ ? 0 : wav::STREAMING_SIZE);
        Put(header.data(), header.size());
    }

    bool Write(const int16_t* samples, uint32_t frames) override {
        if (!error_.empty()) return false;
        const size_t bytes = size_t{frames} * channels_ * 2;
        const bool silent = std::all_of(samples, samples + size_t{frames} * channels_,
                                        [](int16_t v) { return v == 0; });
        if (regular_ && silent && bytes >= HOLE_BYTES) {
            // Past it without writing: a hole reads as zeros.
            if (!SeekTo(file_, at_ + bytes)) return Fail(errno);
            at_ += bytes;
            return true;
        }
        return Put(samples, bytes);
    }

    bool Finish() override {
        const bool wrote_all = error_.empty();
        if (regular_) {
            if (at_ < wav::HEADER_BYTES) {
                // Not even the header is there: no file rather than a broken one.
                std::fclose(file_);
                RemoveFile(path_.c_str());
                return false;
            }
            // What is there in whole frames, and its length (a hole at the end included).
            const uint64_t frame_bytes = uint64_t{channels_} * 2;
            const uint64_t data = (at_ - wav::HEADER_BYTES) / frame_bytes * frame_bytes;
            if (!SetFileLength(file_, wav::HEADER_BYTES + data) && wrote_all) Fail(errno);
            const auto header = wav::Header(rate_, channels_, data);
            if ((!SeekTo(file_, 0) ||
                 std::fwrite(header.data(), 1, header.size(), file_) != header.size()) &&
                error_.empty())
                Fail(errno);
        }
        if (std::fclose(file_) != 0 && error_.empty()) Fail(errno);
        return error_.empty();
    }

  private:
    static constexpr size_t HOLE_BYTES = 4096;

    bool Put(const void* data, size_t bytes) {
        const size_t put = std::fwrite(data, 1, bytes, file_);
        at_ += put;
        if (put != bytes || std::fflush(file_) != 0) return Fail(errno);
        return true;
    }
    bool Fail(int error) {
        if (error_.empty()) error_ = std::strerror(error ? error : EIO);
        if (regular_) {
            // What reached the file: the stream's buffer may hold bytes that never did.
            const long long size = FileSize(path_.c_str());
            if (size >= 0 && static_cast<uint64_t>(size) < at_) at_ = static_cast<uint64_t>(size);
        }
        return false;
    }

    std::FILE* file_;
    std::string path_;
    uint32_t rate_;
    uint16_t channels_;
    bool regular_ = false;
    uint64_t at_ = 0;  // bytes of the file written or skipped, from its start
};

#ifdef VOKZE_SNDFILE
// FLAC (16-bit) or Ogg Opus through libsndfile.
class SndfileOutput : public Output {
  public:
    explicit SndfileOutput(SNDFILE* file) : file_(file) {}
    bool Write(const int16_t* samples, uint32_t frames) override {
        if (!error_.empty()) return false;
        if (sf_writef_short(file_, samples, frames) != frames) {
            error_ = Reason(file_);
            return false;
        }
        return true;
    }
    bool Finish() override {
        const int result = sf_close(file_);
        if (result != 0 && error_.empty()) error_ = sf_error_number(result);
        return error_.empty();
    }
    // libsndfile's text, with the system's reason when a write of the system failed.
    static std::string Reason(SNDFILE* file) {
        const int system_error = errno;
        std::string reason = sf_strerror(file);
        if (system_error != 0 && reason.find(std::strerror(system_error)) == std::string::npos)
            reason += std::string(" (") + std::strerror(system_error) + ")";
        return reason;
    }

  private:
    SNDFILE* file_;
};
#endif

}  // namespace

std::unique_ptr<Output> OpenOutput(Format format, const std::string& path, uint32_t rate,
                                   uint16_t channels, std::string& error) {
    const bool to_stdout = path == "-";
    if (to_stdout) SetBinaryStdout();
    if (format == Format::raw) {
        auto out = std::make_unique<RawOutput>();
        out->frame_bytes_ = channels * 2u;
        return out;
    }
    if (format == Format::wav) {
        std::FILE* file = to_stdout ? stdout : OpenFile(path.c_str(), "wb");
        if (!file) {
            error = std::strerror(errno);
            return nullptr;
        }
        auto out = std::make_unique<WavOutput>(file, to_stdout ? "" : path, rate, channels);
        return out;
    }
#ifdef VOKZE_SNDFILE
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format =
        format == Format::flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_OGG | SF_FORMAT_OPUS;
    errno = 0;
    SNDFILE* file = to_stdout ? sf_open_fd(fileno(stdout), SFM_WRITE, &info, 0)
                              : sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = SndfileOutput::Reason(nullptr);
        return nullptr;
    }
    if (format == Format::opus) {
        double quality = 0.3;  // libsndfile's scale, 0 best; about 160 kbit/s for stereo
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
    }
    return std::make_unique<SndfileOutput>(file);
#else
    error = FormatProblem(format, rate);
    return nullptr;
#endif
}
