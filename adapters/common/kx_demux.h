/* The C interface of the demultiplexer adapters (demo_kx_demux_mp4.so and
   any other kx_demux library): seven exports, 0 for success and -1 for
   failure. The demultiplexer client binds them by name. */
#ifndef TESSALY_ADAPTERS_KX_DEMUX_H
#define TESSALY_ADAPTERS_KX_DEMUX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Takes one chunk of the stream; Data is valid only during the call. The
   adapter hands over at most KX_DEMUX_MAX_CHUNK bytes per call. */
typedef int32_t (*TSendDataFunc)(void* Owner, const void* Data, int32_t Size);

#define KX_DEMUX_MAX_CHUNK 5242880

typedef int32_t (*TLoadFileFunc)(const char* FileName);
typedef int32_t (*TUnloadFileFunc)(void);
typedef int32_t (*TGetStreamsCountFunc)(int32_t* Count);
typedef int32_t (*TGetStreamMediaTypeFunc)(int32_t Index, int32_t* ProgramID, int32_t* StreamID, int32_t* MediaType);
typedef int32_t (*TDemuxStreamToFileFunc)(int32_t Index, const char* FileName);
typedef int32_t (*TDemuxStreamCallBackFunc)(int32_t Index, TSendDataFunc SendData, void* Owner);
typedef int32_t (*TAbortDemuxFunc)(int32_t TimeOutMS);

int32_t LoadFile(const char* FileName);
int32_t UnloadFile(void);
int32_t GetStreamsCount(int32_t* Count);
int32_t GetStreamMediaType(int32_t Index, int32_t* ProgramID, int32_t* StreamID, int32_t* MediaType);
int32_t DemuxStreamToFile(int32_t Index, const char* FileName);
int32_t DemuxStreamCallBack(int32_t Index, TSendDataFunc SendData, void* Owner);
int32_t AbortDemux(int32_t TimeOutMS);

#ifdef __cplusplus
}
#endif

#endif
