/* The codec kit's MP4 demultiplexer (demo_demux_mp4.so): the calls the MP4
   demultiplexer adapter makes, the records it passes, the stream type codes
   and the output control ids. Plain C; every record has a fixed, declared
   layout (checked below), and the adapters zero them before use. */
#ifndef TESSALY_ADAPTERS_MP4_DEMUX_H
#define TESSALY_ADAPTERS_MP4_DEMUX_H

#include <stddef.h>
#include <stdint.h>

#include "adapters/common/bufstream.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mp4_demuxer mp4_demuxer;
typedef struct mp4_parser mp4_parser;

/* mp4DemuxNew: no setting is used yet; the adapters pass zeros. */
typedef struct mp4_demux_settings {
  uint8_t reserved[116];
} mp4_demux_settings;

/* mp4DemuxGetFileInfo. */
typedef struct mp4_file_info {
  int32_t stream_count;
  int32_t reserved[15];
} mp4_file_info;

/* mp4DemuxNewParser: one byte per switch, 1 = on. */
typedef struct mp4_parser_settings {
  uint8_t reserved0[5];
  /* Write the stream headers that MPEG-1/2 and MPEG-4 Part 2 video keep only
     in the codec configuration before the first sample. */
  uint8_t stream_headers;
  /* Hand samples to the output in pieces of at most its chunk size. */
  uint8_t chunked;
  uint8_t reserved7[2];
  /* Follow every piece of PCM audio with the audio format record
     (control MP4_CONTROL_AUDIO_FORMAT). */
  uint8_t audio_format;
  uint8_t reserved10[63];
} mp4_parser_settings;

/* mp4DemuxAddStream. */
typedef struct mp4_stream_settings {
  int32_t stream_number;
  int32_t reserved0;
  bufstream* output;
  uint8_t reserved[56];
} mp4_stream_settings;

/* mp4DemuxSeek: only the start of the stream is supported. */
typedef struct mp4_seek_settings {
  mp4_parser* parser;
  int32_t stream_number;
  int32_t reserved0;
  uint8_t reserved[96];
} mp4_seek_settings;

/* mp4DemuxGetStreamFormat. */
typedef struct mp4_stream_format {
  int32_t stream_number;
  int32_t stream_kind; /* MP4_KIND_... */
  int32_t media_type;  /* MP4_MEDIA_... */
  uint32_t codec_tag;  /* the sample entry's four-character code, first byte lowest */
  int32_t reserved[12];
} mp4_stream_format;

enum {
  MP4_KIND_VIDEO = 1,
  MP4_KIND_AUDIO = 2,
  MP4_KIND_TEXT = 3
};

/* Stream type codes. A stream whose codec has no code here has no format:
   mp4DemuxGetStreamFormat fails for it. */
enum {
  MP4_MEDIA_MPEG1_VIDEO = 2,
  MP4_MEDIA_MPEG2_VIDEO = 3,
  MP4_MEDIA_MPEG4_VIDEO = 4,
  MP4_MEDIA_H264_VIDEO = 10,
  MP4_MEDIA_VC1_VIDEO = 13,
  MP4_MEDIA_DV_VIDEO = 15,
  MP4_MEDIA_HEVC_VIDEO = 20,
  MP4_MEDIA_JPEG2000_VIDEO = 25,
  MP4_MEDIA_PRORES_VIDEO = 30,
  MP4_MEDIA_H263_VIDEO = 40,
  MP4_MEDIA_UNCOMPRESSED_VIDEO = 127,
  MP4_MEDIA_AAC_AUDIO = 131,
  MP4_MEDIA_AC3_AUDIO = 140,
  MP4_MEDIA_EAC3_AUDIO = 141,
  MP4_MEDIA_DTS_AUDIO = 150,
  MP4_MEDIA_MPEG_AUDIO = 160,
  MP4_MEDIA_PCM_AUDIO = 230,       /* integer samples */
  MP4_MEDIA_PCM_FLOAT_AUDIO = 231, /* floating-point samples */
  MP4_MEDIA_TIMED_TEXT = 250
};

/* Whether a stream type code is PCM audio, integer or floating-point. */
static inline int mp4_media_is_pcm(int32_t media_type) {
  return media_type == MP4_MEDIA_PCM_AUDIO || media_type == MP4_MEDIA_PCM_FLOAT_AUDIO;
}

/* Output control ids (bufstream.control). */
#define MP4_CONTROL_AUDIO_FORMAT 0xD1000u   /* info: mp4_audio_format, 78 bytes */
#define MP4_CONTROL_PACKET_HEADER 0xF0002u  /* info: mp4_packet_header, 16 bytes */
#define MP4_CONTROL_BYTE_COUNT 0xF0010u     /* info: 64-bit count of bytes taken */
#define MP4_CONTROL_FLUSH 0xF0020u
#define MP4_CONTROL_SPLIT 0xF0040u
#define MP4_CONTROL_ABORT_QUERY 0xF0080u    /* answers 1 when the run is to stop */
#define MP4_CONTROL_FILE_NAME 0xF00002u     /* info: the current file name */

/* The audio format record: little-endian, packed, 78 bytes. */
#pragma pack(push, 1)
typedef struct mp4_audio_format {
  uint32_t record_size;   /* 78 */
  uint32_t reserved0;
  uint8_t flags;          /* bit 0: the format below is known */
  uint8_t reserved9[3];
  uint32_t format_flag;   /* MP4_AUDIO_... */
  uint32_t sample_rate;
  uint16_t channels;
  uint16_t bits_per_sample;
  uint32_t channel_mask;
  uint16_t channel_index; /* planar sources: the channel this piece holds */
  uint8_t reserved30[44];
  uint32_t options;       /* MP4_AUDIO_OPTION_... */
} mp4_audio_format;
#pragma pack(pop)

/* Source kinds of mp4_audio_format.format_flag. */
#define MP4_AUDIO_DVD_LPCM 0x10000u
#define MP4_AUDIO_BLURAY_LPCM 0x20000u
#define MP4_AUDIO_AES3 0x40000u
#define MP4_AUDIO_AES3_24BIT 0x80000u
#define MP4_AUDIO_PLANAR 0x100000u
#define MP4_AUDIO_PCM 0x200000u
#define MP4_AUDIO_PCM_ANY 0x400000u
#define MP4_AUDIO_OPTION_FLOAT 1u
#define MP4_AUDIO_OPTION_BIG_ENDIAN 2u
#define MP4_AUDIO_OPTION_SIGNED_8BIT 4u

typedef struct mp4_packet_header {
  uint32_t packet_size;
  uint32_t reserved[3];
} mp4_packet_header;

mp4_demuxer* mp4DemuxNew(void* resources, uint64_t reserved, const mp4_demux_settings* settings);
void mp4DemuxFree(mp4_demuxer* demuxer);
/* 0 when the file is open. */
int32_t mp4DemuxOpen(mp4_demuxer* demuxer, int32_t flags, const char* path);
int32_t mp4DemuxGetFileInfo(mp4_demuxer* demuxer, mp4_file_info* info);
mp4_parser* mp4DemuxNewParser(mp4_demuxer* demuxer, const mp4_parser_settings* settings);
void mp4DemuxFreeParser(mp4_demuxer* demuxer, mp4_parser* parser);
int32_t mp4DemuxAddStream(mp4_demuxer* demuxer, mp4_parser* parser, const mp4_stream_settings* settings);
int32_t mp4DemuxSeek(mp4_demuxer* demuxer, const mp4_seek_settings* settings);
/* > 0 more to come, 0 done, < 0 error. */
int32_t mp4DemuxPush(mp4_demuxer* demuxer, mp4_parser* parser);
int32_t mp4DemuxGetStreamFormat(mp4_demuxer* demuxer, mp4_stream_format* format, int32_t stream_number);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define TESSALY_STATIC_ASSERT static_assert
#else
#define TESSALY_STATIC_ASSERT _Static_assert
#endif
TESSALY_STATIC_ASSERT(sizeof(mp4_demux_settings) == 116, "settings: 116 bytes");
TESSALY_STATIC_ASSERT(sizeof(mp4_file_info) == 64, "file info: 64 bytes");
TESSALY_STATIC_ASSERT(sizeof(mp4_parser_settings) == 73, "parser settings: 73 bytes");
TESSALY_STATIC_ASSERT(offsetof(mp4_parser_settings, stream_headers) == 5, "parser settings: byte 5");
TESSALY_STATIC_ASSERT(offsetof(mp4_parser_settings, chunked) == 6, "parser settings: byte 6");
TESSALY_STATIC_ASSERT(offsetof(mp4_parser_settings, audio_format) == 9, "parser settings: byte 9");
TESSALY_STATIC_ASSERT(sizeof(mp4_stream_settings) == 72, "stream settings: 72 bytes");
TESSALY_STATIC_ASSERT(offsetof(mp4_stream_settings, output) == 8, "stream settings: output at 8");
TESSALY_STATIC_ASSERT(sizeof(mp4_seek_settings) == 112, "seek settings: 112 bytes");
TESSALY_STATIC_ASSERT(offsetof(mp4_seek_settings, stream_number) == 8, "seek settings: stream at 8");
TESSALY_STATIC_ASSERT(sizeof(mp4_stream_format) == 64, "stream format: 64 bytes");
TESSALY_STATIC_ASSERT(offsetof(mp4_stream_format, media_type) == 8, "stream format: third 32-bit field");
TESSALY_STATIC_ASSERT(sizeof(mp4_audio_format) == 78, "audio format: 78 bytes");
TESSALY_STATIC_ASSERT(offsetof(mp4_audio_format, flags) == 8, "audio format: flags at byte 8");
TESSALY_STATIC_ASSERT(offsetof(mp4_audio_format, options) == 74, "audio format: options last");
TESSALY_STATIC_ASSERT(sizeof(mp4_packet_header) == 16, "packet header: 16 bytes");
#undef TESSALY_STATIC_ASSERT

#endif
