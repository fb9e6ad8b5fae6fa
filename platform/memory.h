#pragma once

namespace tessaly {

// Gives the pages of freed memory back to the system, so that closing a
// large file lowers the resident size again (the allocator keeps them
// otherwise, for the next allocations).
void ReleaseFreeMemory();

}  // namespace tessaly
