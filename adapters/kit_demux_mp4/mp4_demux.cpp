// The codec kit's MP4 demultiplexer over libavformat's QuickTime/MP4 reader.
// Every stored sample of the chosen stream comes out in stored order (edit
// lists ignored, nothing decoded); the other streams are skipped unread.
#include "adapters/common/mp4_demux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

struct mp4_parser {
  mp4_demuxer* demuxer = nullptr;
  mp4_parser_settings settings{};
  int stream = -1;
  bufstream* output = nullptr;
  bool started = false;  // the first sample has gone out
  std::int64_t delivered = 0;  // samples read since the start
  bool pcm = false;            // the stream is PCM audio
  mp4_audio_format audioFormat{};  // of a PCM stream
};

struct mp4_demuxer {
  AVFormatContext* format = nullptr;
  std::string path;
  std::vector<mp4_parser*> parsers;
  AVPacket* packet = nullptr;
  bool read = false;  // a packet was read since the file was opened
};

namespace {

// A blocked read ends when an attached output says the run is to stop.
int InterruptRequested(void* opaque) {
  const auto* demuxer = static_cast<const mp4_demuxer*>(opaque);
  for (const mp4_parser* parser : demuxer->parsers) {
    bufstream* out = parser->output;
    if (out != nullptr && out->control != nullptr &&
        out->control(out, 0, MP4_CONTROL_ABORT_QUERY, nullptr, 0) == 1) {
      return 1;
    }
  }
  return 0;
}

void CloseFile(mp4_demuxer* demuxer) {
  if (demuxer->format != nullptr) avformat_close_input(&demuxer->format);
  demuxer->format = nullptr;
  demuxer->read = false;
}

// Streams read by a parser are kept; every other stream is skipped without
// reading its samples.
void ApplyDiscards(mp4_demuxer* demuxer) {
  if (demuxer->format == nullptr) return;
  for (unsigned i = 0; i < demuxer->format->nb_streams; ++i) {
    const bool wanted = std::any_of(demuxer->parsers.begin(), demuxer->parsers.end(),
                                    [&](const mp4_parser* p) { return p->stream == static_cast<int>(i); });
    demuxer->format->streams[i]->discard = wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
}

int OpenFile(mp4_demuxer* demuxer) {
  CloseFile(demuxer);
  // Only the QuickTime/MP4 reader may take the file.
  const AVInputFormat* mov = av_find_input_format("mov");
  AVFormatContext* format = avformat_alloc_context();
  if (mov == nullptr || format == nullptr) {
    avformat_free_context(format);
    return -1;
  }
  format->interrupt_callback.callback = InterruptRequested;
  format->interrupt_callback.opaque = demuxer;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "ignore_editlist", "1", 0);
  const int result = avformat_open_input(&format, demuxer->path.c_str(), mov, &options);
  av_dict_free(&options);
  if (result < 0) return -1;  // avformat_open_input freed the context
  demuxer->format = format;
  ApplyDiscards(demuxer);
  return 0;
}

int32_t MediaType(const AVCodecParameters* p) {
  switch (p->codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO: return MP4_MEDIA_MPEG1_VIDEO;
    case AV_CODEC_ID_MPEG2VIDEO: return MP4_MEDIA_MPEG2_VIDEO;
    case AV_CODEC_ID_MPEG4: return MP4_MEDIA_MPEG4_VIDEO;
    case AV_CODEC_ID_H264: return MP4_MEDIA_H264_VIDEO;
    case AV_CODEC_ID_VC1: return MP4_MEDIA_VC1_VIDEO;
    case AV_CODEC_ID_DVVIDEO: return MP4_MEDIA_DV_VIDEO;
    case AV_CODEC_ID_HEVC: return MP4_MEDIA_HEVC_VIDEO;
    case AV_CODEC_ID_JPEG2000: return MP4_MEDIA_JPEG2000_VIDEO;
    case AV_CODEC_ID_PRORES: return MP4_MEDIA_PRORES_VIDEO;
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P: return MP4_MEDIA_H263_VIDEO;
    case AV_CODEC_ID_RAWVIDEO: return MP4_MEDIA_UNCOMPRESSED_VIDEO;
    case AV_CODEC_ID_AAC: return MP4_MEDIA_AAC_AUDIO;
    case AV_CODEC_ID_AC3: return MP4_MEDIA_AC3_AUDIO;
    case AV_CODEC_ID_EAC3: return MP4_MEDIA_EAC3_AUDIO;
    case AV_CODEC_ID_DTS: return MP4_MEDIA_DTS_AUDIO;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: return MP4_MEDIA_MPEG_AUDIO;
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_S32LE: return MP4_MEDIA_PCM_AUDIO;
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_F64LE: return MP4_MEDIA_PCM_FLOAT_AUDIO;
    case AV_CODEC_ID_MOV_TEXT: return MP4_MEDIA_TIMED_TEXT;
    default: return 0;
  }
}

int32_t StreamKind(const AVCodecParameters* p) {
  switch (p->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return MP4_KIND_VIDEO;
    case AVMEDIA_TYPE_AUDIO: return MP4_KIND_AUDIO;
    default: return MP4_KIND_TEXT;
  }
}

// The audio format record of a PCM stream.
mp4_audio_format AudioFormat(const AVCodecParameters* p) {
  mp4_audio_format f;
  std::memset(&f, 0, sizeof f);
  f.record_size = sizeof f;
  const AVCodecID id = p->codec_id;
  const bool isFloat = MediaType(p) == MP4_MEDIA_PCM_FLOAT_AUDIO;
  const int bits = av_get_bits_per_sample(id);
  if (bits <= 0 || p->ch_layout.nb_channels <= 0 || p->ch_layout.nb_channels > 0xFFFF || p->sample_rate <= 0) {
    return f;  // flags bit 0 clear: the format is not known
  }
  f.flags = 1;
  f.format_flag = isFloat ? MP4_AUDIO_PCM_ANY : MP4_AUDIO_PCM;
  f.sample_rate = static_cast<uint32_t>(p->sample_rate);
  f.channels = static_cast<uint16_t>(p->ch_layout.nb_channels);
  f.bits_per_sample = static_cast<uint16_t>(bits);
  if (p->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) f.channel_mask = static_cast<uint32_t>(p->ch_layout.u.mask);
  if (isFloat) f.options |= MP4_AUDIO_OPTION_FLOAT;
  switch (id) {
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64BE: f.options |= MP4_AUDIO_OPTION_BIG_ENDIAN; break;
    case AV_CODEC_ID_PCM_S8: f.options |= MP4_AUDIO_OPTION_SIGNED_8BIT; break;
    default: break;
  }
  return f;
}

bool HasStreamHeaders(const AVCodecParameters* p) {
  return p->codec_id == AV_CODEC_ID_MPEG1VIDEO || p->codec_id == AV_CODEC_ID_MPEG2VIDEO ||
         p->codec_id == AV_CODEC_ID_MPEG4;
}

bool WriteAll(bufstream* out, const uint8_t* data, uint32_t size) {
  return out->write_bytes(out, data, size) == size;
}

// Whether the parser's stream is PCM audio and its format record: taken when
// the stream is set and again when the file is reopened.
void TakeStreamFormat(const mp4_demuxer* demuxer, mp4_parser* parser) {
  const AVCodecParameters* p = demuxer->format->streams[parser->stream]->codecpar;
  parser->pcm = mp4_media_is_pcm(MediaType(p)) != 0;
  if (parser->pcm) parser->audioFormat = AudioFormat(p);
}

// One sample to the output: in pieces of at most the chunk size when asked
// (PCM pieces hold whole sample frames), each PCM piece followed by the
// audio format record when asked.
int WriteSample(mp4_parser* parser, const uint8_t* data, uint32_t size) {
  bufstream* out = parser->output;
  const bool withFormat = parser->pcm && parser->settings.audio_format == 1;
  uint32_t piece = size;
  if (parser->settings.chunked == 1 && out->chunk_size != nullptr) {
    const uint32_t chunk = out->chunk_size(out);
    if (chunk > 0) piece = std::min(piece, chunk);
  }
  mp4_audio_format format = parser->audioFormat;  // a copy: the control may write to it
  if (withFormat) {
    const uint32_t frame = static_cast<uint32_t>(format.channels) * ((format.bits_per_sample + 7u) / 8u);
    if (frame > 0 && piece > frame) piece -= piece % frame;
  }
  uint32_t done = 0;
  do {
    const uint32_t n = std::min(piece, size - done);
    if (n > 0 && !WriteAll(out, data + done, n)) return -1;
    done += n;
    if (withFormat && out->control(out, 0, MP4_CONTROL_AUDIO_FORMAT, &format, sizeof format) == 0xFFFFFFFFu) {
      return -1;
    }
  } while (done < size);
  return 0;
}

mp4_parser* FindParser(mp4_demuxer* demuxer, const mp4_parser* parser) {
  const auto it = std::find(demuxer->parsers.begin(), demuxer->parsers.end(), parser);
  return it == demuxer->parsers.end() ? nullptr : *it;
}

}  // namespace

extern "C" {

mp4_demuxer* mp4DemuxNew(void* /*resources*/, uint64_t /*reserved*/, const mp4_demux_settings* /*settings*/) {
  // Never a signal: the reader's own messages stay out of the process's output.
  av_log_set_level(AV_LOG_QUIET);
  auto* demuxer = new (std::nothrow) mp4_demuxer;
  if (demuxer == nullptr) return nullptr;
  demuxer->packet = av_packet_alloc();
  if (demuxer->packet == nullptr) {
    delete demuxer;
    return nullptr;
  }
  return demuxer;
}

void mp4DemuxFree(mp4_demuxer* demuxer) {
  if (demuxer == nullptr) return;
  CloseFile(demuxer);
  for (mp4_parser* parser : demuxer->parsers) delete parser;
  av_packet_free(&demuxer->packet);
  delete demuxer;
}

int32_t mp4DemuxOpen(mp4_demuxer* demuxer, int32_t /*flags*/, const char* path) {
  if (demuxer == nullptr || path == nullptr || *path == '\0' || demuxer->format != nullptr) return -1;
  try {
    demuxer->path = path;
  } catch (...) {
    return -1;
  }
  return OpenFile(demuxer);
}

int32_t mp4DemuxGetFileInfo(mp4_demuxer* demuxer, mp4_file_info* info) {
  if (info != nullptr) std::memset(info, 0, sizeof *info);
  if (demuxer == nullptr || demuxer->format == nullptr || info == nullptr) return -1;
  info->stream_count = static_cast<int32_t>(std::min<unsigned>(demuxer->format->nb_streams, INT32_MAX));
  return 0;
}

mp4_parser* mp4DemuxNewParser(mp4_demuxer* demuxer, const mp4_parser_settings* settings) {
  if (demuxer == nullptr || settings == nullptr) return nullptr;
  auto* parser = new (std::nothrow) mp4_parser;
  if (parser == nullptr) return nullptr;
  parser->demuxer = demuxer;
  parser->settings = *settings;
  try {
    demuxer->parsers.push_back(parser);
  } catch (...) {
    delete parser;
    return nullptr;
  }
  return parser;
}

void mp4DemuxFreeParser(mp4_demuxer* demuxer, mp4_parser* parser) {
  if (demuxer == nullptr || FindParser(demuxer, parser) == nullptr) return;
  std::erase(demuxer->parsers, parser);
  delete parser;
  ApplyDiscards(demuxer);
}

int32_t mp4DemuxAddStream(mp4_demuxer* demuxer, mp4_parser* parser, const mp4_stream_settings* settings) {
  if (demuxer == nullptr || demuxer->format == nullptr || settings == nullptr || settings->output == nullptr ||
      FindParser(demuxer, parser) == nullptr || parser->stream >= 0) {
    return -1;
  }
  const int32_t number = settings->stream_number;
  if (number < 0 || static_cast<unsigned>(number) >= demuxer->format->nb_streams) return -1;
  bufstream* out = settings->output;
  if (out->write_bytes == nullptr || out->control == nullptr) return -1;
  parser->stream = number;
  parser->output = out;
  parser->started = false;
  parser->delivered = 0;
  TakeStreamFormat(demuxer, parser);
  ApplyDiscards(demuxer);
  return 0;
}

int32_t mp4DemuxSeek(mp4_demuxer* demuxer, const mp4_seek_settings* settings) {
  if (demuxer == nullptr || demuxer->format == nullptr || settings == nullptr) return -1;
  mp4_parser* parser = FindParser(demuxer, settings->parser);
  if (parser == nullptr || parser->stream < 0 || parser->stream != settings->stream_number) return -1;
  parser->started = false;
  parser->delivered = 0;
  // Nothing read yet: the reader stands at the start already. Otherwise the
  // file is opened again, which puts every stream back at its first sample.
  if (!demuxer->read) return 0;
  if (OpenFile(demuxer) != 0) return -1;
  // The file may have changed on disk meanwhile.
  for (const mp4_parser* p : demuxer->parsers) {
    if (p->stream >= static_cast<int>(demuxer->format->nb_streams)) {
      CloseFile(demuxer);
      return -1;
    }
  }
  for (mp4_parser* p : demuxer->parsers) {
    if (p->stream >= 0) TakeStreamFormat(demuxer, p);
  }
  return 0;
}

int32_t mp4DemuxPush(mp4_demuxer* demuxer, mp4_parser* parser) {
  if (demuxer == nullptr || demuxer->format == nullptr || FindParser(demuxer, parser) == nullptr ||
      parser->stream < 0) {
    return -1;
  }
  AVPacket* packet = demuxer->packet;
  demuxer->read = true;
  const int result = av_read_frame(demuxer->format, packet);
  AVStream* stream = demuxer->format->streams[parser->stream];
  // The end of the file before the last sample of the table: a cut file.
  if (result == AVERROR_EOF) return parser->delivered < avformat_index_get_entries_count(stream) ? -1 : 0;
  if (result == AVERROR_EXIT) return 1;  // interrupted: the caller sees its abort
  if (result < 0) return -1;
  int32_t answer = 1;
  if (packet->stream_index == parser->stream) ++parser->delivered;
  if (packet->stream_index == parser->stream && (packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
    answer = -1;  // a sample cut short
  } else if (packet->stream_index == parser->stream && packet->size > 0) {
    const AVCodecParameters* p = stream->codecpar;
    const auto* data = packet->data;
    const auto size = static_cast<uint32_t>(packet->size);
    if (!parser->started && parser->settings.stream_headers == 1 && HasStreamHeaders(p) && p->extradata_size > 0) {
      const auto headers = static_cast<uint32_t>(p->extradata_size);
      const bool inBand = size >= headers && std::memcmp(data, p->extradata, headers) == 0;
      if (!inBand && WriteSample(parser, p->extradata, headers) != 0) answer = -1;
    }
    parser->started = true;
    if (answer > 0 && WriteSample(parser, data, size) != 0) answer = -1;
  }
  av_packet_unref(packet);
  return answer;
}

int32_t mp4DemuxGetStreamFormat(mp4_demuxer* demuxer, mp4_stream_format* format, int32_t stream_number) {
  if (format != nullptr) std::memset(format, 0, sizeof *format);
  if (demuxer == nullptr || demuxer->format == nullptr || format == nullptr || stream_number < 0 ||
      static_cast<unsigned>(stream_number) >= demuxer->format->nb_streams) {
    return -1;
  }
  const AVCodecParameters* p = demuxer->format->streams[stream_number]->codecpar;
  const int32_t type = MediaType(p);
  if (type == 0) return -1;
  format->stream_number = stream_number;
  format->stream_kind = StreamKind(p);
  format->media_type = type;
  format->codec_tag = p->codec_tag;
  return 0;
}

}  // extern "C"
