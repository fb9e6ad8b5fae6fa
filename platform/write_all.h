#pragma once
#include <cstdint>
#include <string>

namespace tessaly {

// The write loop and error texts shared by the platform's file classes.

// The text of an errno value; 0 reads as EIO.
std::string ErrorText(int error);

// Offset for WriteAll: write at the file's own position.
constexpr std::int64_t kAtFilePosition = -1;

// Writes all count bytes to fd at offset (or at the file position), retrying
// after signals; a write that takes no bytes counts as a full disk. Answers 0
// or the errno of the failure; done is the number of bytes written.
int WriteAll(int fd, const void* data, std::int64_t count, std::int64_t offset, std::int64_t& done);

}  // namespace tessaly
