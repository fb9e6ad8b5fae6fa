/* The codec kit's stream record: nine operation slots that take the record
   first, four integers and a private-state pointer. Shared by the kit layer,
   the adapters and their callers; plain C with a fixed layout. */
#ifndef TESSALY_ADAPTERS_BUFSTREAM_H
#define TESSALY_ADAPTERS_BUFSTREAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct bufstream bufstream;

struct bufstream {
  uint32_t (*space_left)(bufstream* bs);
  uint8_t* (*reserve)(bufstream* bs, uint32_t count);
  uint32_t (*commit)(bufstream* bs, uint32_t count);
  uint32_t (*write_bytes)(bufstream* bs, const uint8_t* data, uint32_t count); /* bytes taken */
  uint32_t (*chunk_size)(bufstream* bs);
  uint32_t (*control)(bufstream* bs, uint32_t offset, uint32_t id, void* info, uint32_t info_size);
  uint32_t (*split)(bufstream* bs);
  void (*finish)(bufstream* bs, int32_t abort);
  void (*release)(bufstream* bs);
  int32_t value0; /* 0, 0, 1, 0 in the adapters' own records */
  int32_t value1;
  int32_t value2;
  int32_t value3;
  void* state;
};

#ifdef __cplusplus
}
#endif

#endif
