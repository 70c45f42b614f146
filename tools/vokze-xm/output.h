// Where render's frames go: a WAV file by our own writer (valid however the render ends, RF64
// beyond 4 GiB, the silence of a song left as holes of a sparse file), FLAC or Opus through
// libsndfile (where the build found it), or raw PCM on stdout. Chosen by --format or the
// output's extension.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class Format { wav, flac, opus, raw };

// "wav, flac, opus, raw": for the error line of an unknown one.
extern const char* const KNOWN_FORMATS;
std::optional<Format> FormatNamed(const std::string& name);
// By the path's extension (any case; .pcm is raw), WAV when it has none; nothing for an
// extension that names no format.
std::optional<Format> FormatOfPath(const std::string& path);
const char* FormatExtension(Format format);
// Why this build cannot write `format` at `rate` ("" when it can).
std::string FormatProblem(Format format, uint32_t rate);

class Output {
  public:
    virtual ~Output() = default;
    // `frames` frames of interleaved 16-bit samples, `channels` a frame. False once a write
    // has failed (Error() says why; what was written before stays).
    virtual bool Write(const int16_t* samples, uint32_t frames) = 0;
    // Finishes the file (its sizes, its last pages) and closes it. False when that failed or
    // a write had.
    virtual bool Finish() = 0;
    const std::string& Error() const { return error_; }

  protected:
    std::string error_;
};

// Opens `path` ("-": stdout) for `format` at `rate` with `channels`; null with `error` set to
// the system's reason when it cannot.
std::unique_ptr<Output> OpenOutput(Format format, const std::string& path, uint32_t rate,
                                   uint16_t channels, std::string& error);
