/*
 * Decodes movie files with FFmpeg, plays them against a clock, and encodes drawn pictures into new
 * ones. MovieDecoder reads packets until the video codec yields a picture, and sound met on the
 * way goes straight to the sink. MoviePlayback runs that decoder on a worker thread which fills a
 * short queue; the caller moves the clock with Advance and collects due pictures with TakeFrame,
 * both sides meeting under one mutex. EncodeMovie stands apart and shares only the log routing and
 * error style.
 */
#include "platform/movie/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "base/log.h"
#include "platform/audio/cue_engine.h"

namespace movie {

namespace {

// Bounds the memory of one picture: 4096 x 4096 x 4 bytes is 64 MiB.
constexpr int kMaxDimension = 4096;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The libraries' own messages go to our log; their errors are also reported by
// the calls that fail, so they stay below the default threshold.
void ForwardLibraryLog(void* avcl, int level, const char* fmt, va_list args) {
  // FFmpeg's levels rise as messages matter less, so this drops the chatter above warning unless
  // our log shows debug output.
  if (level > AV_LOG_WARNING && LogGetLevel() > LogLevel::Debug) return;
  char line[512];
  // Being set anew for each call, this treats every message as the start of a line and puts its
  // context in front.
  int prefix = 1;
  av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &prefix);
  const std::size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
  LogWrite(level <= AV_LOG_WARNING ? LogLevel::Info : LogLevel::Debug, "ffmpeg", "%s", line);
}

// The callback is global to the process, and both Open and EncodeMovie come here, possibly from
// different threads, so it is installed once.
void RouteLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(ForwardLibraryLog); });
}

}  // namespace

// Owns the FFmpeg objects of one open file. The free calls in the destructor accept null, so Open
// can return at any stage and leave the cleanup of a half-built State to it.
struct MovieDecoder::State {
  std::string path;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1, audioStream = -1;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  // Shared by video and sound. This works because DrainAudio releases it before the next video
  // picture is received into it.
  AVFrame* frame = nullptr;
  MovieInfo info;
  // Set by ReadPacket when reading stops, so that the codecs are flushed only once.
  bool inputEnded = false;
  // Once set it stays set, and later DecodeNextFrame calls return false without touching the
  // codec.
  bool videoEnded = false;
  std::function<void(const float*, int)> audioSink;
  std::vector<float> audioBuffer;

  ~State() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  }

  // Null when there is no decoder for the stream or it does not open. The caller owns the context
  // and stores it in State, whose destructor frees it.
  AVCodecContext* OpenCodec(int stream) {
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
      avcodec_free_context(&ctx);
      return nullptr;
    }
    return ctx;
  }

  void DeliverAudio() {
    if (!audioSink || !resampler) return;
    // An upper bound that includes samples the resampler still holds. The buffer is sized by it,
    // while the sink gets the count really written.
    const int out = swr_get_out_samples(resampler, frame->nb_samples);
    if (out <= 0) return;
    audioBuffer.resize(static_cast<std::size_t>(out) * info.channels);
    auto* dst = reinterpret_cast<std::uint8_t*>(audioBuffer.data());
    const int n = swr_convert(resampler, &dst, out, const_cast<const std::uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    // The count is per channel: 1024 stereo samples are 2048 floats. The buffer is reused for the
    // next frame, so the sink must not keep the pointer.
    if (n > 0) audioSink(audioBuffer.data(), n);
  }

  // Feeds one packet to its decoder; false once the input has ended.
  bool ReadPacket() {
    if (inputEnded) return false;
    const int rc = av_read_frame(format, packet);
    if (rc < 0) {
      // Any read error counts as the end, so the pictures already fed still come out.
      inputEnded = true;
      // A null packet switches a codec to draining; without it the pictures it holds back for
      // reordering would be lost.
      avcodec_send_packet(video, nullptr);
      if (audio) avcodec_send_packet(audio, nullptr);
      DrainAudio();
      return false;
    }
    if (packet->stream_index == videoStream) {
      // DecodeNextFrame calls this only after the video codec has asked for input, so there is
      // room for the packet.
      avcodec_send_packet(video, packet);
    } else if (audio && packet->stream_index == audioStream) {
      if (avcodec_send_packet(audio, packet) >= 0) DrainAudio();
    }
    av_packet_unref(packet);
    return true;
  }

  // One packet may give several sound frames or none, so this loops until the codec wants more
  // input. It empties the codec even without a sink, since a full codec would refuse later
  // packets.
  void DrainAudio() {
    if (!audio) return;
    while (avcodec_receive_frame(audio, frame) >= 0) {
      DeliverAudio();
      av_frame_unref(frame);
    }
  }
};

// Works in stages: container, video codec, checked picture facts, scaler, then optional sound. A
// failed video stage returns null, while failed sound only leaves the movie silent.
std::unique_ptr<MovieDecoder> MovieDecoder::Open(const char* path) {
  RouteLibraryLog();
  auto s = std::make_unique<State>();
  s->path = path ? path : "";
  // Our movies are MP4 files; nothing else is probed.
  const AVInputFormat* mp4 = av_find_input_format("mp4");
  // On failure FFmpeg frees the context and nulls the pointer, so the State destructor has nothing
  // to close twice.
  int rc = avformat_open_input(&s->format, s->path.c_str(), mp4, nullptr);
  if (rc < 0) {
    LOG_ERROR("movie", "cannot open %s: %s", s->path.c_str(), AvError(rc).c_str());
    return nullptr;
  }
  // The context exists only after the open, so the 1 MiB limit applies to the stream search below.
  s->format->probesize = 1 << 20;
  if ((rc = avformat_find_stream_info(s->format, nullptr)) < 0) {
    LOG_ERROR("movie", "%s: no stream information: %s", s->path.c_str(), AvError(rc).c_str());
    return nullptr;
  }
  s->videoStream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s->videoStream < 0 || !(s->video = s->OpenCodec(s->videoStream))) {
    LOG_ERROR("movie", "%s: no video the decoder can read", s->path.c_str());
    return nullptr;
  }
  MovieInfo& info = s->info;
  info.width = s->video->width;
  info.height = s->video->height;
  if (info.width <= 0 || info.height <= 0 || info.width > kMaxDimension || info.height > kMaxDimension ||
      s->video->pix_fmt == AV_PIX_FMT_NONE) {
    LOG_ERROR("movie", "%s: a picture of %dx%d is refused", s->path.c_str(), info.width, info.height);
    return nullptr;
  }
  const AVStream* vs = s->format->streams[s->videoStream];
  const AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  info.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
  // Written as a negated range so that NaN also falls back to 30.
  if (!(info.fps > 0.0 && info.fps < 1000.0)) info.fps = 30.0;
  // Stream durations count time base ticks: 150000 ticks of 1/15000 s are 10 s. The container's
  // duration, used as a fallback, is in microseconds.
  if (vs->duration > 0 && vs->time_base.den > 0)
    info.duration = static_cast<double>(vs->duration) * av_q2d(vs->time_base);
  else if (s->format->duration > 0)
    info.duration = static_cast<double>(s->format->duration) / AV_TIME_BASE;
  // 0 stands for an unknown length, and MoviePlayback::Finished then judges by the queue instead.
  if (!(info.duration > 0.0 && info.duration < 24 * 3600.0)) info.duration = 0.0;
  // Source and target sizes are equal, so this converts the pixel format only.
  s->scaler = sws_getContext(info.width, info.height, s->video->pix_fmt, info.width, info.height, AV_PIX_FMT_BGRA,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s->scaler) {
    LOG_ERROR("movie", "%s: its pixel format cannot be converted", s->path.c_str());
    return nullptr;
  }
  s->audioStream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (s->audioStream >= 0 && (s->audio = s->OpenCodec(s->audioStream))) {
    const int rateHz = s->audio->sample_rate;
    // Sound with more than two channels is mixed down to stereo; the rate stays as it is.
    const int channels = std::min(2, s->audio->ch_layout.nb_channels);
    if (rateHz >= 8000 && rateHz <= 96000 && channels >= 1) {
      AVChannelLayout outLayout;
      av_channel_layout_default(&outLayout, channels);
      if (swr_alloc_set_opts2(&s->resampler, &outLayout, AV_SAMPLE_FMT_FLT, rateHz, &s->audio->ch_layout,
                              s->audio->sample_fmt, rateHz, 0, nullptr) >= 0 &&
          swr_init(s->resampler) >= 0) {
        info.hasAudio = true;
        info.sampleRate = rateHz;
        info.channels = channels;
      }
      av_channel_layout_uninit(&outLayout);
    }
    // Freeing the codec also nulls it, which makes ReadPacket drop the sound packets from then on.
    if (!info.hasAudio) {
      LOG_WARN("movie", "%s: its sound is not played", s->path.c_str());
      swr_free(&s->resampler);
      avcodec_free_context(&s->audio);
    }
  }
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (!s->packet || !s->frame) return nullptr;
  // The constructor is private, so make_unique cannot reach it.
  auto d = std::unique_ptr<MovieDecoder>(new MovieDecoder());
  d->s_ = std::move(s);
  return d;
}

// Defined here because unique_ptr needs the complete State to delete it.
MovieDecoder::~MovieDecoder() = default;

const MovieInfo& MovieDecoder::info() const { return s_->info; }

// The sink runs inside DecodeNextFrame, on whichever thread calls that.
void MovieDecoder::SetAudioSink(std::function<void(const float*, int)> sink) { s_->audioSink = std::move(sink); }

// Asks the codec for a picture first and feeds it a packet only when it reports EAGAIN, as one
// packet need not give one picture. Either output may be null; a null bgra skips the conversion.
bool MovieDecoder::DecodeNextFrame(std::vector<std::uint8_t>* bgra, double* seconds) {
  State& s = *s_;
  while (!s.videoEnded) {
    const int rc = avcodec_receive_frame(s.video, s.frame);
    if (rc == AVERROR(EAGAIN)) {
      // When the input has just ended, the codec is asked once more; a picture it gives falls
      // through to the conversion below.
      if (!s.ReadPacket() && s.inputEnded) {
        // Flushed: whatever the decoder still holds comes out next.
        if (avcodec_receive_frame(s.video, s.frame) < 0) {
          s.videoEnded = true;
          return false;
        }
      } else {
        continue;
      }
    } else if (rc < 0) {
      if (rc != AVERROR_EOF) LOG_ERROR("movie", "%s: decoding ends: %s", s.path.c_str(), AvError(rc).c_str());
      s.videoEnded = true;
      return false;
    }
    // The scaler and the output buffer follow the size found in Open, so a picture of another size
    // cannot pass through them.
    if (s.frame->width != s.info.width || s.frame->height != s.info.height || s.frame->format != s.video->pix_fmt) {
      LOG_ERROR("movie", "%s: the picture changes size or format; the movie ends", s.path.c_str());
      av_frame_unref(s.frame);
      s.videoEnded = true;
      return false;
    }
    if (bgra) {
      bgra->resize(static_cast<std::size_t>(s.info.width) * s.info.height * 4);
      std::uint8_t* dst[1] = {bgra->data()};
      // Rows are packed without padding: 640 pixels take 2560 bytes.
      const int stride[1] = {s.info.width * 4};
      sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.info.height, dst, stride);
    }
    // A timestamp of 512 in a time base of 1/15360 is 0.0333 s. A picture without one gets 0,
    // which playback treats as due at once.
    if (seconds) {
      const std::int64_t pts = s.frame->best_effort_timestamp;
      const AVRational tb = s.format->streams[s.videoStream]->time_base;
      *seconds = pts == AV_NOPTS_VALUE || tb.den == 0 ? 0.0 : static_cast<double>(pts) * av_q2d(tb);
    }
    av_frame_unref(s.frame);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- playback

namespace {
// At 30 pictures a second this is 0.2 s of lead, and it also caps the spare buffers.
constexpr std::size_t kFramesAhead = 6;
}

// The mutex guards the queue, the spare buffers, the flags and the clock. The decoder belongs to
// the worker once that runs; info and stream are set before it starts and do not change
// afterwards, so they are read without the lock.
struct MoviePlayback::State {
  std::unique_ptr<MovieDecoder> decoder;
  MovieInfo info;
  int stream = 0;
  std::thread thread;
  mutable std::mutex mu;
  std::condition_variable cv;
  struct Frame {
    std::vector<std::uint8_t> pixels;
    double time;
  };
  std::deque<Frame> queue;
  // Buffers of frames already shown, decoded into again: a frame of the same
  // size then needs neither an allocation nor a fill.
  std::vector<std::vector<std::uint8_t>> spare;
  bool ended = false;  // the decoder has nothing more
  bool stop = false;
  bool paused = false;
  double clock = 0.0;
  double lastTime = 0.0;
  int shown = 0;

  // The worker's loop: wait for room, decode, queue the picture. Decoding happens outside the lock
  // so that the caller's thread is not held up by it. This is the only place that adds to the
  // queue, so the room found before decoding is still there afterwards.
  void Run() {
    for (;;) {
      Frame f;
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [this] { return stop || queue.size() < kFramesAhead; });
        if (stop) return;
        if (!spare.empty()) {
          f.pixels.swap(spare.back());
          spare.pop_back();
        }
      }
      const bool got = decoder->DecodeNextFrame(&f.pixels, &f.time);
      std::lock_guard<std::mutex> lock(mu);
      if (!got) {
        ended = true;
        return;
      }
      queue.push_back(std::move(f));
    }
  }
};

// The sink must be in place before the thread starts, because nothing locks it. A stream handle of
// 0 means no sink is set and the movie plays silently.
std::unique_ptr<MoviePlayback> MoviePlayback::Start(const char* path, float volume) {
  auto decoder = MovieDecoder::Open(path);
  if (!decoder) return nullptr;
  auto s = std::make_unique<State>();
  s->info = decoder->info();
  if (s->info.hasAudio) {
    s->stream = audio::StreamOpen(s->info.sampleRate, s->info.channels);
    if (s->stream) {
      audio::StreamSetVolume(s->stream, volume);
      const int stream = s->stream;
      // The queue holds about a second: a reader far ahead of the mixer (or a
      // mixer that is not pulling) loses sound rather than holding the picture up.
      decoder->SetAudioSink([stream](const float* frames, int count) { audio::StreamPush(stream, frames, count); });
    }
  }
  s->decoder = std::move(decoder);
  // The State keeps its heap address when its unique_ptr moves into the playback, so the worker's
  // pointer holds until the destructor has joined the thread.
  State* raw = s.get();
  s->thread = std::thread([raw] { raw->Run(); });
  auto p = std::unique_ptr<MoviePlayback>(new MoviePlayback());
  p->s_ = std::move(s);
  return p;
}

// The flag is set under the lock so that the worker cannot miss the wake-up between its test and
// its sleep. The join comes before the stream closes because the worker may still be pushing
// sound; it waits for at most the picture being decoded.
MoviePlayback::~MoviePlayback() {
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->stop = true;
  }
  s_->cv.notify_all();
  if (s_->thread.joinable()) s_->thread.join();
  if (s_->stream) audio::StreamClose(s_->stream);
}

const MovieInfo& MoviePlayback::info() const { return s_->info; }

void MoviePlayback::Advance(double seconds) {
  std::lock_guard<std::mutex> lock(s_->mu);
  // Zero and negative steps are ignored, so the clock does not run backwards.
  if (!s_->paused && seconds > 0.0) s_->clock += seconds;
}

void MoviePlayback::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->paused = paused;
  // Only the clock and the sound stop here; the worker goes on until its queue is full.
  if (s_->stream) audio::StreamPause(s_->stream, paused);
}

bool MoviePlayback::paused() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->paused;
}

double MoviePlayback::clock() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->clock;
}

// A known duration is compared with the clock alone. Otherwise the queue must have been emptied by
// TakeFrame and the last picture shown for its full time: at 30 fps one taken at 2.0 s ends at
// about 2.033 s.
bool MoviePlayback::Finished() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  if (s_->info.duration > 0.0) return s_->clock >= s_->info.duration;
  return s_->ended && s_->queue.empty() && s_->clock >= s_->lastTime + 1.0 / s_->info.fps;
}

// Takes every due picture and leaves the caller with the newest. With the clock at 0.10 and
// pictures at 0.033, 0.067, 0.100 and 0.133, three leave the queue, the third is handed over and
// shown rises by one. The small tolerance absorbs rounding in the summed clock.
bool MoviePlayback::TakeFrame(std::vector<std::uint8_t>* bgra) {
  std::unique_lock<std::mutex> lock(s_->mu);
  bool got = false;
  while (!s_->queue.empty() && s_->queue.front().time <= s_->clock + 1e-6) {
    std::vector<std::uint8_t>& pixels = s_->queue.front().pixels;
    if (bgra) bgra->swap(pixels);  // the caller's earlier frame comes back for reuse
    // An empty buffer, such as a caller's first one, is not worth keeping.
    if (pixels.capacity() && s_->spare.size() < kFramesAhead) s_->spare.push_back(std::move(pixels));
    s_->lastTime = s_->queue.front().time;
    s_->queue.pop_front();
    got = true;
  }
  if (got) {
    ++s_->shown;
    // Unlocking first spares the woken worker from blocking on the mutex straight away.
    lock.unlock();
    s_->cv.notify_all();
  }
  return got;
}

int MoviePlayback::framesShown() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->shown;
}

// ---------------------------------------------------------------- encoder

bool EncodeMovie(const char* path, int width, int height, int fps, int frames,
                 const std::function<void(int, std::uint8_t*)>& draw, float toneHz) {
  RouteLibraryLog();
  AVFormatContext* format = nullptr;
  // The container is chosen from the path's file extension.
  if (avformat_alloc_output_context2(&format, nullptr, nullptr, path) < 0 || !format) {
    LOG_ERROR("movie", "no container for %s", path);
    return false;
  }
  bool ok = false;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVFrame* sound = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* scaler = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  auto drain = [&](AVCodecContext* ctx, AVStream* st) {
    while (avcodec_receive_packet(ctx, packet) >= 0) {
      // Every picture lasts one frame; without it the container drops the last.
      if (ctx == video && packet->duration == 0) packet->duration = 1;
      // Codec timestamps count frames or samples, while writing the header may give the stream
      // another time base. At 30 fps and a stream base of 1/15360, picture 3 becomes 1536.
      av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      // Takes over the packet's data and leaves it blank, ready for the next receive.
      av_interleaved_write_frame(format, packet);
    }
  };
  // Runs once; a break on failure leads to the shared cleanup with ok still false.
  do {
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vcodec || !(vs = avformat_new_stream(format, nullptr)) || !(video = avcodec_alloc_context3(vcodec))) break;
    video->width = width;
    video->height = height;
    video->time_base = AVRational{1, fps};
    video->framerate = AVRational{fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = fps;
    video->bit_rate = 600000;
    // Such containers keep the codec setup in the file header, so the flag must be set before the
    // codec opens.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(video, vcodec, nullptr) < 0) break;
    avcodec_parameters_from_context(vs->codecpar, video);
    vs->time_base = video->time_base;
    if (toneHz > 0.0f) {
      const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
      if (!acodec || !(as = avformat_new_stream(format, nullptr)) || !(audio = avcodec_alloc_context3(acodec))) break;
      audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
      audio->sample_rate = 48000;
      av_channel_layout_default(&audio->ch_layout, 2);
      audio->bit_rate = 64000;
      audio->time_base = AVRational{1, 48000};
      if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(audio, acodec, nullptr) < 0) break;
      avcodec_parameters_from_context(as->codecpar, audio);
      as->time_base = audio->time_base;
    }
    if (!(format->oformat->flags & AVFMT_NOFILE) && avio_open(&format->pb, path, AVIO_FLAG_WRITE) < 0) break;
    // Leave the creation time out so that the same input makes the same file.
    format->flags |= AVFMT_FLAG_BITEXACT;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avformat_write_header(format, nullptr) < 0) break;
    frame->format = video->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) break;
    scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                            nullptr, nullptr);
    if (!scaler) break;
    std::int64_t samplesWritten = 0;
    // 90 pictures at 30 fps need 144000 samples. The cast comes first so that the product is
    // formed in 64 bits.
    const std::int64_t samplesTotal = static_cast<std::int64_t>(frames) * 48000 / fps;
    for (int i = 0; i < frames; ++i) {
      draw(i, bgra.data());
      // The encoder may still hold a reference to the last picture; this copies the buffer in that
      // case instead of drawing over it.
      av_frame_make_writable(frame);
      const std::uint8_t* src[1] = {bgra.data()};
      const int stride[1] = {width * 4};
      sws_scale(scaler, src, stride, 0, height, frame->data, frame->linesize);
      frame->pts = i;
      avcodec_send_frame(video, frame);
      drain(video, vs);
      // Sound is written up to the end of the current picture, which keeps both streams
      // interleaved. At 30 fps with 1024-sample frames, picture 0 needs 1600 samples and gets two
      // frames, 2048 samples.
      while (audio && samplesWritten < samplesTotal * (i + 1) / frames) {
        sound->nb_samples = audio->frame_size;
        sound->format = audio->sample_fmt;
        sound->sample_rate = 48000;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(sound, 0) < 0) break;
        for (int n = 0; n < sound->nb_samples; ++n) {
          // The phase comes from the absolute sample number, so the tone runs on without clicks
          // between frames.
          const float v = 0.3f *
                          std::sin(2.0f * 3.14159265f * toneHz * static_cast<float>(samplesWritten + n) / 48000.0f);
          for (int c = 0; c < 2; ++c) reinterpret_cast<float*>(sound->data[c])[n] = v;
        }
        sound->pts = samplesWritten;
        samplesWritten += sound->nb_samples;
        avcodec_send_frame(audio, sound);
        av_frame_unref(sound);
        drain(audio, as);
      }
    }
    // Null frames flush what the encoders hold back; this has to happen before the trailer closes
    // the file.
    avcodec_send_frame(video, nullptr);
    drain(video, vs);
    if (audio) {
      avcodec_send_frame(audio, nullptr);
      drain(audio, as);
    }
    ok = av_write_trailer(format) >= 0;
  } while (false);
  if (!ok) LOG_ERROR("movie", "cannot encode %s", path);
  sws_freeContext(scaler);
  av_packet_free(&packet);
  av_frame_free(&frame);
  av_frame_free(&sound);
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  // The output handle lives in the format context, so it is closed before that is freed.
  if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

}  // namespace movie
