/* The video decoders' C interface: the records the kit decoders hand to the
   adapters, the adapters' findings, their ten exports and the kit's control
   ids. Shared by the kit decoders, the adapters and the probes' binding;
   every layout is fixed and checked below. */
#ifndef TESSALY_ADAPTERS_DECODER_RECORDS_H
#define TESSALY_ADAPTERS_DECODER_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "adapters/common/bufstream.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A 32-bit boolean: 0 false, any other value true; written as 0 or 1. */
typedef int32_t LongBool;

/* Sequence record (control 0x10014): one per sequence header (MPEG-2),
   video object layer (MPEG-4 Part 2) or picture format (H.263). */
typedef struct video_sequence_record {
  int32_t width;                  /* 0 */
  int32_t height;                 /* 4 */
  int32_t reserved8;              /* 8 */
  int32_t frame_rate_code;        /* 12: MPEG-2 frame_rate_code, 0 elsewhere */
  int32_t reserved16[5];          /* 16 */
  int32_t frame_rate_numerator;   /* 36 */
  int32_t frame_rate_denominator; /* 40: 0 when the stream gives none */
  int32_t reserved44;             /* 44 */
} video_sequence_record;

/* Picture structure values. */
enum { kPictureTopField = 1, kPictureBottomField = 2, kPictureFrame = 3 };

/* Picture record (control 0x1000F): one per decoded frame. */
typedef struct video_picture_record {
  int32_t reserved0[13];     /* 0 */
  int32_t picture_structure; /* 52: 1 top field, 2 bottom field, 3 frame */
  int32_t top_field_first;   /* 56: 0 or 1 */
  int32_t reserved60[25];    /* 60 */
} video_picture_record;

/* One finding of a decoder adapter. */
typedef struct corrupted_frame_entry {
  int32_t StreamFrameIndex; /* decoded plus dropped frames before the frame */
  int32_t ReportType;       /* the check id, 0 to 10 */
  int32_t Param1;
  int32_t padding;
  double Param2;
} corrupted_frame_entry;

/* The kit decoders' entry point: (resource callback, 0, 0) -> the decoder,
   fed through write_bytes, or null. The callback answers "malloc" with a
   kit_malloc_function and "free" with a kit_free_function, anything else
   with null. */
typedef void* (*kit_malloc_function)(size_t size);
typedef void (*kit_free_function)(void* block);
typedef void* (*kit_resource_function)(const char* name);
typedef bufstream* (*kit_open_decoder_function)(kit_resource_function get_resource, int32_t reserved1,
                                                int32_t reserved2);

/* Control ids of the kit decoders. */
enum {
  kKitSetupOffsetControl = 0x10002, /* with offset 16 */
  kKitSetupControl0 = 0x10000,
  kKitSetupControl1 = 0x101B3,
  kKitSetupControl2 = 0x10202,
  kKitSetupControl3 = 0x10001,
  kKitStateFlagsControl = 0x10010,     /* answers the next frame's flags, then clears them */
  kKitSequenceRecordControl = 0x10014, /* copies the sequence record into info (48 bytes) */
  kKitPictureRecordControl = 0x1000F   /* copies the picture record into info (160 bytes) */
};

/* State flags of the kit decoders. */
enum {
  kKitFlagDiscardedBytes = 0x2,        /* bytes that belong to no picture were skipped */
  kKitFlagMpeg4Sequence = 0x100,       /* a new video object layer or H.263 picture format */
  kKitFlagPictureDecoded = 0x800,      /* the picture record describes this frame */
  kKitFlagMpeg2Sequence = 0x20000,     /* a new MPEG-2 sequence header */
  kKitFlagCorruptFrame = 0x1000000,    /* the frame was concealed or could not be decoded */
  kKitFlagMissingReference = 0x2000000 /* the frame lacks a header or reference picture it needs */
};

/* The adapters' exports (ordinals 1 to 10 in this order): 0 success, -1 not
   available or unknown id, -2 no decoder, -3 no data, -4 index out of range. */
typedef int32_t (*InitializeValidatorFunction)(void);
typedef int32_t (*UninitializeValidatorFunction)(void);
typedef int32_t (*AddDataFunction)(const void* Data, int32_t Size, LongBool EndOfStream);
typedef int32_t (*GetInitialParametersFunction)(int32_t* Width, int32_t* Height, double* FPS,
                                                int32_t* PictureStructure, LongBool* TopFieldFirst);
typedef int32_t (*GetDecodedFramesCountFunction)(int32_t* Count);
typedef int32_t (*GetCorruptedFramesCountFunction)(int32_t* Count);
typedef int32_t (*GetCorruptedFramesReportFunction)(uint32_t Index, int32_t* StreamFrameIndex,
                                                    int32_t* ReportType, int32_t* Param1, double* Param2);
typedef int32_t (*ResetValidatorFunction)(void);
typedef int32_t (*GetValidationParameterStateFunction)(uint32_t Id, LongBool* State);
typedef int32_t (*SetValidationParameterStateFunction)(uint32_t Id, LongBool State);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define TESSALY_RECORD_ASSERT(cond, text) static_assert(cond, text)
#else
#define TESSALY_RECORD_ASSERT(cond, text) _Static_assert(cond, text)
#endif
TESSALY_RECORD_ASSERT(sizeof(LongBool) == 4, "LongBool is 32 bits");
TESSALY_RECORD_ASSERT(sizeof(video_sequence_record) == 48, "sequence record is 48 bytes");
TESSALY_RECORD_ASSERT(offsetof(video_sequence_record, height) == 4, "height at 4");
TESSALY_RECORD_ASSERT(offsetof(video_sequence_record, frame_rate_code) == 12, "frame-rate code at 12");
TESSALY_RECORD_ASSERT(offsetof(video_sequence_record, frame_rate_numerator) == 36, "numerator at 36");
TESSALY_RECORD_ASSERT(offsetof(video_sequence_record, frame_rate_denominator) == 40, "denominator at 40");
TESSALY_RECORD_ASSERT(sizeof(video_picture_record) == 160, "picture record is 160 bytes");
TESSALY_RECORD_ASSERT(offsetof(video_picture_record, picture_structure) == 52, "structure at 52");
TESSALY_RECORD_ASSERT(offsetof(video_picture_record, top_field_first) == 56, "top-field-first at 56");
TESSALY_RECORD_ASSERT(sizeof(corrupted_frame_entry) == 24, "finding is 24 bytes");
TESSALY_RECORD_ASSERT(offsetof(corrupted_frame_entry, Param1) == 8, "Param1 at 8");
TESSALY_RECORD_ASSERT(offsetof(corrupted_frame_entry, Param2) == 16, "Param2 at 16");
#undef TESSALY_RECORD_ASSERT

#endif
