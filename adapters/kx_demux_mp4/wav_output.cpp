// The WAV writer: the kit stages one packet of PCM audio, then a control
// names its format (the private header of the first packet, or the kit's
// audio format record); the writer converts the packet to little-endian
// interleaved samples and appends it to a RIFF WAVE file whose header is
// completed when the output ends.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "adapters/kx_demux_mp4/output_state.h"
#include "adapters/kx_demux_mp4/output_streams.h"
#include "platform/output_file.h"

namespace tessaly::demux {
namespace {

constexpr std::uint32_t kStagingSize = 1048576;
constexpr std::uint32_t kChunkSize = 524288;
constexpr std::uint32_t kHeaderSize = 44;
constexpr std::uint32_t kPrivateHeaderSize = 8;
constexpr std::uint32_t kBlurayPacketHeader = 4;
// The record is too short for its option word: the option word's stand-in.
constexpr std::uint32_t kShortRecordOptions = 14;
constexpr std::uint32_t kRecordFieldsEnd = offsetof(mp4_audio_format, channel_index) + 2;

enum Kind : int {
  kNone = -1,
  kDvdLpcm = 0,
  kBlurayLpcm = 1,
  kAes3 = 2,
  kAes3In24 = 3,
  kPlanar = 4,
  kPcm = 5,
  kPcmAny = 6,
};

struct TSourceFormat {
  int kind = kNone;
  std::uint32_t channels = 0;
  std::uint32_t bits = 0;
  std::uint32_t rate = 0;
  std::uint32_t options = 0;
  bool privateHeader = false;     // formats came as private headers (0xF0002)
  std::uint32_t packetSize = 0;   // of the first packet, private headers only

  std::uint32_t BytesPerSample() const { return (bits + 7) / 8; }
};

void PutLE(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bits code of the Blu-ray and AES3 headers: 0 16, 1 20, 2 24.
bool BitsFromCode(std::uint32_t code, std::uint32_t& bits) {
  static constexpr std::array<std::uint32_t, 3> table{16, 20, 24};
  if (code >= table.size()) return false;
  bits = table[code];
  return true;
}

bool FromPrivateHeader(const std::uint8_t* h, TSourceFormat& f) {
  const auto is = [&](const char* code) { return std::memcmp(h, code, 4) == 0; };
  if (is("LPCM")) {
    f.kind = kDvdLpcm;
    f.channels = ((h[4] >> 2) & 7u) + 1;
    f.bits = 16;
    f.rate = (h[4] & 1u) != 0 ? 96000 : 48000;
    return true;
  }
  if (is("HDMV") && h[4] == 13) {
    f.kind = kBlurayLpcm;
    f.channels = (h[5] & 7u) + 1;
    if (!BitsFromCode((h[5] >> 3) & 3u, f.bits)) return false;
    switch (h[5] & 0x60u) {
      case 0x00: f.rate = 48000; break;
      case 0x20: f.rate = 96000; break;
      case 0x40: f.rate = 192000; break;
      default: return false;
    }
    return true;
  }
  if (is("AES3") && h[4] >= 10 && h[4] <= 12) {
    f.kind = h[4] - 10 + kAes3;
    f.channels = (h[5] & 7u) + 1;
    if (!BitsFromCode((h[5] >> 3) & 3u, f.bits)) return false;
    f.rate = 48000;
    return true;
  }
  return false;
}

bool FromRecord(const std::uint8_t* info, std::uint32_t size, TSourceFormat& f) {
  mp4_audio_format r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(&r, info, std::min<std::uint32_t>(size, sizeof r));
  f.options = size >= sizeof r ? std::uint32_t{r.options} : kShortRecordOptions;
  f.channels = r.channels;
  f.bits = r.bits_per_sample;
  f.rate = r.sample_rate;
  switch (r.format_flag) {
    case MP4_AUDIO_DVD_LPCM: f.kind = kDvdLpcm; break;
    case MP4_AUDIO_BLURAY_LPCM: f.kind = kBlurayLpcm; break;
    case MP4_AUDIO_AES3: f.kind = kAes3; break;
    case MP4_AUDIO_AES3_24BIT:
      f.kind = kAes3In24;
      f.bits = 24;
      f.rate = 48000;
      f.channels = static_cast<std::uint32_t>(std::popcount(r.channel_mask));
      break;
    case MP4_AUDIO_PLANAR: f.kind = kPlanar; break;
    case MP4_AUDIO_PCM: f.kind = kPcm; break;
    case MP4_AUDIO_PCM_ANY: f.kind = kPcmAny; break;
    default: return false;
  }
  return true;
}

// Appends the samples of one packet, converted, to out.
class TConverter {
 public:
  explicit TConverter(const TSourceFormat& f) : f_(f) {}

  // DVD-Video LPCM: 16-bit big-endian samples; 20 and 24 bits in groups of
  // two sample frames: the high 16 bits of every sample, then their low bits
  // (one byte each at 24 bits, one nibble each at 20).
  void DvdLpcm(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) const {
    if (f_.bits == 16) return Swapped(p, n, 2, out);
    const std::size_t samples = 2 * static_cast<std::size_t>(f_.channels);
    const std::size_t group = f_.bits == 24 ? samples * 3 : samples * 2 + samples / 2;
    for (std::size_t at = 0; at + group <= n; at += group) {
      const std::uint8_t* g = p + at;
      const std::uint8_t* low = g + samples * 2;
      for (std::size_t i = 0; i < samples; ++i) {
        std::uint8_t lowest = 0;
        if (f_.bits == 24) {
          lowest = low[i];
        } else {
          const std::uint8_t nibble = (i % 2 == 0) ? low[i / 2] >> 4 : low[i / 2] & 0x0F;
          lowest = static_cast<std::uint8_t>(nibble << 4);
        }
        out.push_back(lowest);
        out.push_back(g[2 * i + 1]);
        out.push_back(g[2 * i]);
      }
    }
  }

  // Blu-ray LPCM: big-endian samples of 2 or 3 bytes.
  void BlurayLpcm(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) const {
    Swapped(p, n, f_.bits == 16 ? 2 : 3, out);
  }

  // SMPTE 302M: each pair of samples is a serial run of sample A, four
  // flag bits, sample B and four flag bits, the bytes read from their most
  // significant bit on and every sample least significant bit first.
  void Aes3(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) const {
    const std::uint32_t bits = f_.bits;
    const std::size_t group = (2 * bits + 8) / 8;
    const std::uint32_t shift = f_.BytesPerSample() * 8 - bits;  // 20 bits sit left-justified
    for (std::size_t at = 0; at + group <= n; at += group) {
      std::uint32_t position = 0;
      const auto sample = [&] {
        std::uint32_t value = 0;
        for (std::uint32_t k = 0; k < bits; ++k, ++position) {
          const std::uint32_t bit = (p[at + position / 8] >> (7 - position % 8)) & 1u;
          value |= bit << k;
        }
        position += 4;
        return value;
      };
      const std::uint32_t a = sample();
      const std::uint32_t b = sample();
      for (std::uint32_t v : {a, b}) {
        std::uint8_t bytes[4];
        PutLE(bytes, static_cast<std::uint64_t>(v) << shift, 4);
        out.insert(out.end(), bytes, bytes + f_.BytesPerSample());
      }
    }
  }

  // Planar little-endian samples: planes[c] holds channel c.
  void Interleave(const std::vector<const std::uint8_t*>& planes, std::size_t frames,
                  std::vector<std::uint8_t>& out) const {
    const std::size_t bps = f_.BytesPerSample();
    for (std::size_t i = 0; i < frames; ++i) {
      for (const std::uint8_t* plane : planes) out.insert(out.end(), plane + i * bps, plane + (i + 1) * bps);
    }
  }

  // Integer and floating-point samples.
  void Pcm(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out) const {
    const std::size_t bps = f_.BytesPerSample();
    if (bps == 1) {
      const bool signed8 = (f_.options & MP4_AUDIO_OPTION_SIGNED_8BIT) != 0;
      for (std::size_t i = 0; i < n; ++i) out.push_back(signed8 ? static_cast<std::uint8_t>(p[i] + 128) : p[i]);
      return;
    }
    if ((f_.options & MP4_AUDIO_OPTION_BIG_ENDIAN) != 0) return Swapped(p, n, bps, out);
    out.insert(out.end(), p, p + (n - n % bps));
  }

 private:
  // Every sample of `width` bytes reversed; a cut sample at the end is left out.
  static void Swapped(const std::uint8_t* p, std::size_t n, std::size_t width, std::vector<std::uint8_t>& out) {
    for (std::size_t at = 0; at + width <= n; at += width) {
      for (std::size_t k = width; k > 0; --k) out.push_back(p[at + k - 1]);
    }
  }

  const TSourceFormat& f_;
};

class TWavOutput final : public TOutputState {
 public:
  using TOutputState::TOutputState;

  bool Close(bool keep) override {
    bool ok = !failed;
    if (keep && ok) {
      // Bytes still staged are converted like a packet of the known format.
      if (!headerWritten) ok = false;
      if (ok && staged > 0) ok = ConvertStaged(0, 0);
      std::array<std::uint8_t, kHeaderSize> h{};
      if (ok) ok = MakeHeader(h) && file.WriteAt(0, h.data(), kHeaderSize) && file.Commit();
    }
    if (!keep || !ok) file.Abort();
    return keep ? ok : !failed;
  }

  // A format control: the first one fixes the source format and writes the
  // header; each converts the staged packet. False on any failure.
  bool OnFormat(bool privateHeader, const std::uint8_t* info, std::uint32_t infoSize) {
    if (failed) return false;
    std::uint32_t skip = 0;
    std::uint32_t channel = 0;
    if (privateHeader) {
      if (info == nullptr || infoSize < 4) return Fail();
      std::uint32_t packetSize = 0;
      std::memcpy(&packetSize, info, 4);
      if (!headerWritten) {
        if (staged < kPrivateHeaderSize || !FromPrivateHeader(staging.get(), format)) return Fail();
        format.privateHeader = true;
        format.packetSize = packetSize;
        if (!StartFile()) return false;
        skip = kPrivateHeaderSize;
      }
    } else {
      if (info == nullptr || infoSize < kRecordFieldsEnd) return Fail();
      mp4_audio_format r;
      std::memset(&r, 0, sizeof r);
      std::memcpy(&r, info, std::min<std::uint32_t>(infoSize, sizeof r));
      channel = r.channel_index;
      if (!headerWritten) {
        if ((r.flags & 1u) == 0) {
          staged = 0;  // no format yet: the packet cannot be placed
          return true;
        }
        if (!FromRecord(info, infoSize, format)) return Fail();
        if (!StartFile()) return false;
      }
    }
    return ConvertStaged(skip, channel);
  }

  bool MakeHeader(std::array<std::uint8_t, kHeaderSize>& h) const {
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(format.channels) * format.BytesPerSample();
    const std::uint64_t byteRate = blockAlign * format.rate;
    if (blockAlign == 0 || blockAlign > 0xFFFF || byteRate > 0xFFFFFFFFu || format.rate == 0 ||
        format.bits > 64) {
      return false;
    }
    const bool isFloat = format.kind == kPcmAny && (format.options & MP4_AUDIO_OPTION_FLOAT) != 0;
    std::uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    PutLE(p + 4, 36 + dataSize, 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    PutLE(p + 16, 16, 4);
    PutLE(p + 20, isFloat ? 3 : 1, 2);
    PutLE(p + 22, format.channels, 2);
    PutLE(p + 24, format.rate, 4);
    PutLE(p + 28, byteRate, 4);
    PutLE(p + 32, blockAlign, 2);
    PutLE(p + 34, format.bits, 2);
    std::memcpy(p + 36, "data", 4);
    PutLE(p + 40, dataSize, 4);
    return true;
  }

  bool Fail() {
    failed = true;
    return false;
  }

  bool StartFile() {
    std::array<std::uint8_t, kHeaderSize> h{};
    if (format.bits == 0 || !MakeHeader(h) || !file.Write(h.data(), kHeaderSize)) return Fail();
    headerWritten = true;
    return true;
  }

  bool ConvertStaged(std::uint32_t skip, std::uint32_t channel) {
    const std::uint8_t* p = staging.get() + std::min(skip, staged);
    std::size_t n = staged - std::min(skip, staged);
    staged = 0;
    converted.clear();
    TConverter convert(format);
    switch (format.kind) {
      case kDvdLpcm:
        convert.DvdLpcm(p, n, converted);
        break;
      case kBlurayLpcm:
        if (format.privateHeader) {
          const std::size_t cut = std::min<std::size_t>(n, kBlurayPacketHeader);
          p += cut;
          n -= cut;
        }
        convert.BlurayLpcm(p, n, converted);
        break;
      case kAes3:
      case kAes3In24:
        if (format.privateHeader && n < format.packetSize) return true;  // a short packet is dropped
        convert.Aes3(p, n, converted);
        break;
      case kPlanar:
        if (!Planar(p, n, channel)) return true;
        break;
      default:
        convert.Pcm(p, n, converted);
        break;
    }
    if (converted.empty()) return true;
    if (dataSize + converted.size() > 0xFFFFFFFFu - 36) return Fail();  // beyond what a RIFF file holds
    if (!file.Write(converted.data(), static_cast<std::int64_t>(converted.size()))) return Fail();
    dataSize += converted.size();
    return true;
  }

  // Planar samples of 16 or 24 bits: a private-header packet holds every
  // channel one after another; with format records each packet holds one
  // channel and the frames go out once the last channel has come.
  bool Planar(const std::uint8_t* p, std::size_t n, std::uint32_t channel) {
    if (format.bits != 16 && format.bits != 24) return false;
    const std::size_t bps = format.BytesPerSample();
    TConverter convert(format);
    if (format.privateHeader) {
      const std::size_t frames = n / (bps * format.channels);
      std::vector<const std::uint8_t*> starts;
      for (std::uint32_t c = 0; c < format.channels; ++c) starts.push_back(p + c * (n / format.channels));
      convert.Interleave(starts, frames, converted);
      return true;
    }
    if (channel >= format.channels) return false;
    planes.resize(format.channels);
    planes[channel].assign(p, p + n);
    if (channel + 1 < format.channels) return false;
    std::size_t frames = SIZE_MAX;
    std::vector<const std::uint8_t*> starts;
    for (const auto& plane : planes) {
      frames = std::min(frames, plane.size() / bps);
      starts.push_back(plane.data());
    }
    convert.Interleave(starts, frames, converted);
    for (auto& plane : planes) plane.clear();
    return true;
  }

  TSafeOutputFile file;
  std::unique_ptr<std::uint8_t[]> staging;
  std::uint32_t staged = 0;
  std::vector<std::uint8_t> converted;
  std::vector<std::vector<std::uint8_t>> planes;
  TSourceFormat format;
  bool headerWritten = false;
  bool failed = false;
  std::uint64_t dataSize = 0;
};

TWavOutput* Of(bufstream* bs) { return StateOf<TWavOutput>(bs); }

std::uint32_t SpaceLeft(bufstream* bs) { return bs->state != nullptr ? kStagingSize - Of(bs)->staged : 0; }

std::uint8_t* Reserve(bufstream* bs, std::uint32_t count) {
  TWavOutput* s = Of(bs);
  if (s == nullptr || count > kStagingSize - s->staged) return nullptr;
  return s->staging.get() + s->staged;
}

std::uint32_t Commit(bufstream* bs, std::uint32_t count) {
  TWavOutput* s = Of(bs);
  if (s == nullptr || count > kStagingSize - s->staged) return 0;
  s->staged += count;
  return count;
}

std::uint32_t WriteBytes(bufstream* bs, const std::uint8_t* data, std::uint32_t count) {
  TWavOutput* s = Of(bs);
  if (s == nullptr || count > kStagingSize - s->staged || (count > 0 && data == nullptr)) return 0;
  if (count > 0) std::memcpy(s->staging.get() + s->staged, data, count);
  s->staged += count;
  return count;
}

std::uint32_t ChunkSize(bufstream* bs) { return bs->state != nullptr ? kChunkSize : 0; }

std::uint32_t Split(bufstream*) { return kFailed; }

std::uint32_t Control(bufstream* bs, std::uint32_t, std::uint32_t id, void* info, std::uint32_t infoSize) {
  TWavOutput* s = Of(bs);
  if (s == nullptr) return kFailed;
  const auto* bytes = static_cast<const std::uint8_t*>(info);
  switch (id) {
    case MP4_CONTROL_PACKET_HEADER:
      return s->OnFormat(true, bytes, infoSize) ? 0 : kFailed;
    case MP4_CONTROL_AUDIO_FORMAT:
      return s->OnFormat(false, bytes, infoSize) ? 0 : kFailed;
    case MP4_CONTROL_BYTE_COUNT:
      if (info != nullptr && infoSize == 8) {
        const std::uint64_t written = s->headerWritten ? kHeaderSize + s->dataSize : 0;  // bytes in the file
        std::memcpy(info, &written, 8);
      }
      return 0;
    case MP4_CONTROL_ABORT_QUERY:
      return s->AbortRequested();
    default:
      return 0;
  }
}

}  // namespace

bufstream* open_wav_bufstream(const std::string& FileName, const std::atomic<std::int32_t>* abortFlag,
                              const TProtectedFiles* protectedFiles) {
  auto* state = new (std::nothrow) TWavOutput(abortFlag);
  if (state == nullptr) return nullptr;
  state->staging.reset(new (std::nothrow) std::uint8_t[kStagingSize]);
  if (!state->staging || !state->file.Open(FileName, protectedFiles)) {
    delete state;
    return nullptr;
  }
  return NewRecord(state, {SpaceLeft, Reserve, Commit, WriteBytes, ChunkSize, Control, Split});
}

}  // namespace tessaly::demux
