#pragma once
// Decoding of one wave (16-bit PCM or Ogg Vorbis) from bytes in memory or in a
// file, as float frames at the wave's own rate and channel count.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace audio {

// Where a wave's bytes are: a shared memory copy or an open file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read at `offset` (fewer at the end, 0 on failure).
  virtual std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t size) const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t size) const override;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  // Null, logged, when the file does not open.
  static std::shared_ptr<FileSource> Open(const char* path);
  ~FileSource() override;
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t size) const override;
  std::uint64_t Size() const { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

class WaveDecoder {
 public:
  virtual ~WaveDecoder() = default;
  // Up to `frames` interleaved frames; 0 at the end (or on a decoding error).
  virtual int Read(float* out, int frames) = 0;
  // Back to the first frame; false when the wave cannot start again.
  virtual bool Rewind() = 0;
  int channels() const { return channels_; }
  int rate() const { return rate_; }

 protected:
  int channels_ = 1;
  int rate_ = 48000;
};

// Null (logged with `name`) when the codec is unknown or the stream does not open.
// `channels` and `rate` are the wave record's; a Vorbis stream must agree.
std::unique_ptr<WaveDecoder> OpenWaveDecoder(std::shared_ptr<const ByteSource> source, std::uint64_t offset,
                                             std::uint32_t size, int codec, int channels, int rate, const char* name);

// Ogg Vorbis encoding of interleaved float frames (quality 0..1), for the data
// writers. Empty on failure.
std::vector<std::uint8_t> EncodeVorbis(const float* interleaved, int frames, int channels, int rate, float quality);

}  // namespace audio
