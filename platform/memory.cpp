/*
 * Hands glibc's free heap pages back to the system, unpadded.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace tessaly {

void ReleaseFreeMemory() { ::malloc_trim(0); }

}  // namespace tessaly
