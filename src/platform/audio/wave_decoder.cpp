/*
 * Turns stored waves, 16-bit PCM or Ogg Vorbis, into interleaved float frames, and encodes float
 * frames to Ogg Vorbis. The bytes come from a memory block or a file through reads that carry
 * their own offset, so decoders sharing a source don't disturb each other. OpenWaveDecoder picks a
 * decoder by codec, and that decoder tracks its own place within its wave's byte range. Read hands
 * out frames until it returns fewer than asked; Rewind starts the wave over.
 */
#include "platform/audio/wave_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/log.h"
#include "platform/audio/sound_bank_format.h"

namespace audio {

std::size_t MemorySource::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (offset >= bytes_.size()) return 0;
  // The check above keeps this subtraction from wrapping. With 100 bytes held, a read of 20 at
  // offset 90 returns 10.
  const std::size_t n = std::min<std::size_t>(size, bytes_.size() - offset);
  std::memcpy(out, bytes_.data() + offset, n);
  return n;
}

std::shared_ptr<FileSource> FileSource::Open(const char* path) {
  const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    LOG_ERROR("audio", "cannot open the wave file %s: %s", path ? path : "(null)", std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    LOG_ERROR("audio", "cannot read the size of %s", path);
    ::close(fd);
    return nullptr;
  }
  auto source = std::shared_ptr<FileSource>(new FileSource());
  source->fd_ = fd;
  source->size_ = static_cast<std::uint64_t>(st.st_size);
  return source;
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

// pread leaves the descriptor's file position alone, so concurrent reads can share it. Interrupted
// calls are retried; end of file or another error returns the bytes gathered so far, which callers
// see as a short count.
std::size_t FileSource::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

namespace {

class PcmDecoder final : public WaveDecoder {
 public:
  // A trailing partial frame is dropped: 10 bytes of stereo make 2 frames. The channel count must
  // not be zero, since it divides here and in Read.
  PcmDecoder(std::shared_ptr<const ByteSource> source, std::uint64_t offset, std::uint32_t size, int channels, int rate)
      : source_(std::move(source)), offset_(offset), frameCount_(size / (2u * channels)) {
    channels_ = channels;
    rate_ = rate;
  }
  int Read(float* out, int frames) override {
    // Cannot wrap: position_ never passes frameCount_.
    const std::uint32_t left = frameCount_ - position_;
    const int n = static_cast<int>(std::min<std::uint32_t>(left, static_cast<std::uint32_t>(frames)));
    if (n <= 0) return 0;
    std::int16_t samples[1024];
    int done = 0;
    while (done < n) {
      // The buffer holds 1024 samples, so stereo goes in steps of 512 frames; a request for 1200
      // takes 512, 512 and 176.
      const int chunk = std::min(n - done, 1024 / channels_);
      const std::size_t bytes = static_cast<std::size_t>(chunk) * channels_ * 2;
      if (source_->ReadAt(offset_ + std::uint64_t{position_} * channels_ * 2, samples, bytes) != bytes) {
        position_ = frameCount_;  // a short read ends the wave
        return done;
      }
      for (int i = 0; i < chunk * channels_; ++i) out[done * channels_ + i] = samples[i] * (1.0f / 32768.0f);
      done += chunk;
      position_ += static_cast<std::uint32_t>(chunk);
    }
    return done;
  }
  // False for a wave without a whole frame, which tells a looping caller that there is nothing to
  // repeat.
  bool Rewind() override {
    position_ = 0;
    return frameCount_ > 0;
  }

 private:
  std::shared_ptr<const ByteSource> source_;
  std::uint64_t offset_;
  std::uint32_t frameCount_;
  std::uint32_t position_ = 0;
};

class VorbisDecoder final : public WaveDecoder {
 public:
  VorbisDecoder(std::shared_ptr<const ByteSource> source, std::uint64_t offset, std::uint32_t size)
      : source_(std::move(source)), offset_(offset), size_(size) {}
  ~VorbisDecoder() override {
    // Also runs when Open fails on the format check, because open_ is set before it.
    if (open_) ov_clear(&file_);
  }
  bool Open(int channels, int rate, const char* name) {
    ov_callbacks cb{};
    cb.read_func = [](void* ptr, size_t size, size_t n, void* self) -> size_t {
      auto* d = static_cast<VorbisDecoder*>(self);
      if (size == 0) return 0;
      // Stops at the end of this wave, so vorbisfile meets an end of file there instead of the
      // bytes that follow in the bank.
      const std::uint64_t left = d->size_ - d->position_;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{size} * n));
      const std::size_t got = d->source_->ReadAt(d->offset_ + d->position_, ptr, want);
      d->position_ += got;
      return got / size;
    };
    // Offsets count from the start of the wave, not of the bank. A target equal to size_ is valid,
    // since vorbisfile seeks to the end to find the stream's length.
    cb.seek_func = [](void* self, ogg_int64_t off, int whence) -> int {
      auto* d = static_cast<VorbisDecoder*>(self);
      std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d->position_ : d->size_;
      const std::int64_t target = base + off;
      if (target < 0 || target > static_cast<std::int64_t>(d->size_)) return -1;
      d->position_ = static_cast<std::uint64_t>(target);
      return 0;
    };
    cb.tell_func = [](void* self) -> long { return static_cast<long>(static_cast<VorbisDecoder*>(self)->position_); };
    // ov_clear must not close anything: the source is shared and goes away with its last owner.
    cb.close_func = nullptr;
    // vorbisfile keeps `this` for its callbacks, so the decoder must stay at one address from here
    // on.
    if (ov_open_callbacks(this, &file_, nullptr, 0, cb) != 0) {
      LOG_ERROR("audio", "%s: the Vorbis stream does not open", name);
      return false;
    }
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels != channels || info->rate != rate) {
      LOG_ERROR("audio", "%s: the Vorbis stream's format differs from its wave record", name);
      return false;
    }
    channels_ = channels;
    rate_ = rate;
    return true;
  }
  int Read(float* out, int frames) override {
    int done = 0;
    while (done < frames && !ended_) {
      float** pcm = nullptr;
      int section = 0;
      // May return fewer frames than asked, hence the loop. The samples arrive as one array per
      // channel and are interleaved below.
      const long n = ov_read_float(&file_, &pcm, frames - done, &section);
      if (n <= 0) {
        if (n < 0) LOG_WARN("audio", "a Vorbis stream ends on a decoding error");
        // Later reads return 0 until a Rewind succeeds.
        ended_ = true;
        break;
      }
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels_; ++c) out[(done + i) * channels_ + c] = pcm[c][i];
      done += static_cast<int>(n);
    }
    return done;
  }
  bool Rewind() override {
    // Byte 0 of the wave. If the seek fails, ended_ stays set and Read yields nothing.
    ended_ = ov_raw_seek(&file_, 0) != 0;
    return !ended_;
  }

 private:
  std::shared_ptr<const ByteSource> source_;
  std::uint64_t offset_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  OggVorbis_File file_{};
  bool open_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<WaveDecoder> OpenWaveDecoder(std::shared_ptr<const ByteSource> source, std::uint64_t offset,
                                             std::uint32_t size, int codec, int channels, int rate, const char* name) {
  // PCM is not read here, so missing bytes only show up as a short Read; Vorbis parses its headers
  // at once and can fail with null.
  if (codec == audio_format::kCodecPcm16)
    return std::make_unique<PcmDecoder>(std::move(source), offset, size, channels, rate);
  if (codec == audio_format::kCodecVorbis) {
    auto d = std::make_unique<VorbisDecoder>(std::move(source), offset, size);
    if (!d->Open(channels, rate, name)) return nullptr;
    return d;
  }
  LOG_ERROR("audio", "%s: unknown codec %d", name, codec);
  return nullptr;
}

std::vector<std::uint8_t> EncodeVorbis(const float* interleaved, int frames, int channels, int rate, float quality) {
  std::vector<std::uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    LOG_ERROR("audio", "the Vorbis encoder refuses %d channels at %d Hz", channels, rate);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed serial number keeps the generated data the same from build to build.
  ogg_stream_init(&os, 0x5eed);
  ogg_page og;
  ogg_packet op, header, comment, codebooks;
  auto append = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &codebooks);
  // A Vorbis stream must begin with these three packets in this order. The flush after them closes
  // their page, so that audio starts on a fresh one.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og) != 0) append(og);
  int written = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the next pass gets 0 and signals the end.
    const int chunk = std::min(1024, frames - written);
    if (chunk > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, chunk);
      for (int i = 0; i < chunk; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(written + i) * channels + c];
      vorbis_analysis_wrote(&vd, chunk);
      written += chunk;
    } else {
      // Writing zero frames marks the end of input, which lets the encoder release its last blocks
      // and flag the final packet.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        // Gives out a page only once enough data has gathered or the stream has ended, so packets
        // may wait here across chunks.
        while (ogg_stream_pageout(&os, &og) != 0) {
          append(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Ends the loop even if no page carried the end flag, after writing out what is still queued.
    if (chunk <= 0 && !eos) {
      while (ogg_stream_flush(&os, &og) != 0) append(og);
      eos = true;
    }
  }
  // The block and the encoder state refer to vi, so vi is cleared last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace audio
