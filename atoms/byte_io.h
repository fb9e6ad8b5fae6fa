#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace tessaly {

// Bounded big-endian reader over a byte span with a sticky failure flag: a
// read past the end answers 0, sets the flag and leaves the cursor at the end.
// Reading outside the span is impossible by construction.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const std::uint8_t* data, std::int64_t size) : data_(data), size_(size < 0 ? 0 : size) {}
  explicit ByteReader(std::span<const std::uint8_t> bytes)
      : data_(bytes.data()), size_(static_cast<std::int64_t>(bytes.size())) {}

  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  std::int64_t size() const { return size_; }
  std::int64_t position() const { return pos_; }
  std::int64_t remaining() const { return size_ - pos_; }
  bool has(std::int64_t n) const { return n >= 0 && n <= size_ - pos_; }
  const std::uint8_t* data() const { return data_; }
  const std::uint8_t* current() const { return data_ + pos_; }

  // Moves to an absolute position; a position outside the span fails.
  bool seek(std::int64_t pos) {
    if (pos < 0 || pos > size_) return fail();
    pos_ = pos;
    return true;
  }
  bool skip(std::int64_t n) {
    if (!has(n)) return fail();
    pos_ += n;
    return true;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u24() { return static_cast<std::uint32_t>(take(3)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  // A four-character code as it stands (first byte lowest).
  std::uint32_t fourcc() {
    if (!has(4)) { fail(); return 0; }
    std::uint32_t v;
    std::memcpy(&v, data_ + pos_, 4);
    pos_ += 4;
    return v;
  }

  // Reads an unsigned big-endian number of n bytes (0..8).
  std::uint64_t take(int n) {
    if (!has(n)) { fail(); return 0; }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += n;
    return v;
  }

  // Copies n bytes into out; fails (copying nothing) when fewer remain.
  bool bytes(void* out, std::int64_t n) {
    if (!has(n)) return fail();
    if (n > 0) std::memcpy(out, data_ + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return true;
  }
  std::span<const std::uint8_t> span(std::int64_t n) {
    if (!has(n)) { fail(); return {}; }
    std::span<const std::uint8_t> s(data_ + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return s;
  }
  // A reader over the next n bytes; this reader moves past them.
  ByteReader sub(std::int64_t n) {
    if (!has(n)) { fail(); return ByteReader(); }
    ByteReader r(data_ + pos_, n);
    pos_ += n;
    return r;
  }

  // Field-list forms, so one member template can describe a body for the
  // reader and the writer alike: io.u32(record.TimeScale).
  template <typename T> void u8(T& v) { v = static_cast<T>(u8()); }
  template <typename T> void u16(T& v) { v = static_cast<T>(u16()); }
  template <typename T> void u24(T& v) { v = static_cast<T>(u24()); }
  template <typename T> void u32(T& v) { v = static_cast<T>(u32()); }
  template <typename T> void u64(T& v) { v = static_cast<T>(u64()); }
  template <typename T> void i16(T& v) { v = static_cast<T>(i16()); }
  template <typename T> void i32(T& v) { v = static_cast<T>(i32()); }
  template <typename T> void fourcc(T& v) { v = static_cast<T>(fourcc()); }
  // 64-bit field when wide, else 32-bit (unsigned, widened).
  template <typename T> void u32or64(bool wide, T& v) { v = static_cast<T>(wide ? u64() : u32()); }
  template <typename T, std::size_t N> void raw(T (&a)[N]) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!bytes(a, sizeof(a))) std::memset(a, 0, sizeof(a));
  }
  static constexpr bool kReading = true;

 private:
  bool fail() {
    failed_ = true;
    pos_ = size_;
    return false;
  }
  const std::uint8_t* data_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t pos_ = 0;
  bool failed_ = false;
};

// Big-endian writer into a fixed buffer with a sticky failure flag; nothing
// is written past the buffer.
class ByteWriter {
 public:
  ByteWriter(std::uint8_t* data, std::int64_t size) : data_(data), size_(size < 0 ? 0 : size) {}

  bool ok() const { return !failed_; }
  std::int64_t position() const { return pos_; }
  std::int64_t remaining() const { return size_ - pos_; }
  bool has(std::int64_t n) const { return n >= 0 && n <= size_ - pos_; }

  bool seek(std::int64_t pos) {
    if (pos < 0 || pos > size_) return fail();
    pos_ = pos;
    return true;
  }
  bool skip(std::int64_t n) {
    if (!has(n)) return fail();
    pos_ += n;
    return true;
  }
  bool put(std::uint64_t v, int n) {
    if (!has(n)) return fail();
    for (int i = n - 1; i >= 0; --i) {
      data_[pos_ + i] = static_cast<std::uint8_t>(v);
      v >>= 8;
    }
    pos_ += n;
    return true;
  }
  bool bytes(const void* in, std::int64_t n) {
    if (!has(n)) return fail();
    if (n > 0) std::memcpy(data_ + pos_, in, static_cast<std::size_t>(n));
    pos_ += n;
    return true;
  }
  void putFourcc(std::uint32_t code) { bytes(&code, 4); }

  template <typename T> void u8(const T& v) { put(static_cast<std::uint64_t>(v), 1); }
  template <typename T> void u16(const T& v) { put(static_cast<std::uint64_t>(v), 2); }
  template <typename T> void u24(const T& v) { put(static_cast<std::uint64_t>(v), 3); }
  template <typename T> void u32(const T& v) { put(static_cast<std::uint64_t>(v), 4); }
  template <typename T> void u64(const T& v) { put(static_cast<std::uint64_t>(v), 8); }
  template <typename T> void i16(const T& v) { put(static_cast<std::uint64_t>(v), 2); }
  template <typename T> void i32(const T& v) { put(static_cast<std::uint64_t>(v), 4); }
  template <typename T> void fourcc(const T& v) { putFourcc(static_cast<std::uint32_t>(v)); }
  template <typename T> void u32or64(bool wide, const T& v) { put(static_cast<std::uint64_t>(v), wide ? 8 : 4); }
  template <typename T, std::size_t N> void raw(const T (&a)[N]) { bytes(a, sizeof(a)); }
  static constexpr bool kReading = false;

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  std::uint8_t* data_;
  std::int64_t size_;
  std::int64_t pos_ = 0;
  bool failed_ = false;
};

// Counts the bytes a field list takes, so the one list of a body that reads
// and writes it also gives its size.
class ByteCounter {
 public:
  bool ok() const { return true; }
  std::int64_t position() const { return pos_; }

  template <typename T> void u8(const T&) { pos_ += 1; }
  template <typename T> void u16(const T&) { pos_ += 2; }
  template <typename T> void u24(const T&) { pos_ += 3; }
  template <typename T> void u32(const T&) { pos_ += 4; }
  template <typename T> void u64(const T&) { pos_ += 8; }
  template <typename T> void i16(const T&) { pos_ += 2; }
  template <typename T> void i32(const T&) { pos_ += 4; }
  template <typename T> void fourcc(const T&) { pos_ += 4; }
  template <typename T> void u32or64(bool wide, const T&) { pos_ += wide ? 8 : 4; }
  template <typename T, std::size_t N> void raw(const T (&)[N]) { pos_ += static_cast<std::int64_t>(sizeof(T) * N); }
  static constexpr bool kReading = false;

 private:
  std::int64_t pos_ = 0;
};

}  // namespace tessaly
