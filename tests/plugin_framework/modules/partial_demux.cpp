// A demultiplexer adapter that lacks AbortDemux, for the client's binding checks.
#include <cstdint>

extern "C" {
int32_t LoadFile(const char*) { return -1; }
int32_t UnloadFile() { return 0; }
int32_t GetStreamsCount(int32_t* count) { return *count = 0; }
int32_t GetStreamMediaType(int32_t, int32_t*, int32_t*, int32_t*) { return -1; }
int32_t DemuxStreamToFile(int32_t, const char*) { return -1; }
int32_t DemuxStreamCallBack(int32_t, void*, void*) { return -1; }
}
