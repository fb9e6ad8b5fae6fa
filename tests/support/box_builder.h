#pragma once
// Builds byte fixtures of nested boxes for tests: sizes are computed from the
// nesting unless a test overrides them.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::test {

using Bytes = std::vector<std::uint8_t>;

// GCC 12 at -O2 takes the growth of a vector that may be empty, inlined in
// the writers and the Box below, for a copy out of or into a zero-sized
// region (a false report of -Warray-bounds, -Wstringop-overread and
// -Wstringop-overflow); silenced for this header only.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#define TESSALY_BOX_BUILDER_PRAGMAS
#endif

// Big-endian field writers.
inline void Put8(Bytes& b, std::uint64_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void Put16(Bytes& b, std::uint64_t v) { Put8(b, v >> 8); Put8(b, v); }
inline void Put24(Bytes& b, std::uint64_t v) { Put8(b, v >> 16); Put16(b, v); }
inline void Put32(Bytes& b, std::uint64_t v) { Put16(b, v >> 16); Put16(b, v); }
inline void Put64(Bytes& b, std::uint64_t v) { Put32(b, v >> 32); Put32(b, v); }
inline void PutCode(Bytes& b, std::string_view code) {
  for (std::size_t i = 0; i < 4; ++i) b.push_back(i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0);
}
inline void PutBytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void PutText(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// A box: type, body fields and children. Build() lays it out.
class Box {
 public:
  explicit Box(std::string_view type) : type_(type) {}

  Box& u8(std::uint64_t v) { Put8(body_, v); return *this; }
  Box& u16(std::uint64_t v) { Put16(body_, v); return *this; }
  Box& u24(std::uint64_t v) { Put24(body_, v); return *this; }
  Box& u32(std::uint64_t v) { Put32(body_, v); return *this; }
  Box& u64(std::uint64_t v) { Put64(body_, v); return *this; }
  Box& code(std::string_view c) { PutCode(body_, c); return *this; }
  Box& bytes(const Bytes& b) { PutBytes(body_, b); return *this; }
  Box& text(std::string_view s) { PutText(body_, s); return *this; }
  Box& zeros(std::size_t n) { body_.insert(body_.end(), n, 0); return *this; }
  // Version byte and 24 flag bits of a full box.
  Box& full(std::uint8_t version, std::uint32_t flags) { Put8(body_, version); Put24(body_, flags); return *this; }
  Box& child(const Box& b) { PutBytes(body_, b.Build()); return *this; }
  Box& children(std::initializer_list<Box> list) {
    for (const Box& b : list) child(b);
    return *this;
  }

  // Writes the size field as given instead of the computed size.
  Box& sizeField(std::uint32_t v) { sizeField_ = v; return *this; }
  // Uses the 16-byte header form (size field 1); the 64-bit size may be overridden.
  Box& large(std::optional<std::uint64_t> size = std::nullopt) {
    large_ = true;
    largeSize_ = size;
    return *this;
  }

  std::size_t HeaderSize() const { return large_ ? 16 : 8; }
  std::uint64_t ComputedSize() const { return HeaderSize() + body_.size(); }
  const Bytes& Body() const { return body_; }

  Bytes Build() const {
    Bytes out;
    out.reserve(ComputedSize());
    if (large_) {
      Put32(out, sizeField_.value_or(1));
      PutCode(out, type_);
      Put64(out, largeSize_.value_or(ComputedSize()));
    } else {
      Put32(out, sizeField_.value_or(static_cast<std::uint32_t>(ComputedSize())));
      PutCode(out, type_);
    }
    PutBytes(out, body_);
    return out;
  }

 private:
  std::string type_;
  Bytes body_;
  std::optional<std::uint32_t> sizeField_;
  bool large_ = false;
  std::optional<std::uint64_t> largeSize_;
};

// Concatenates top-level boxes (and raw bytes) into a file image.
inline Bytes File(std::initializer_list<Box> boxes) {
  Bytes out;
  for (const Box& b : boxes) PutBytes(out, b.Build());
  return out;
}

#ifdef TESSALY_BOX_BUILDER_PRAGMAS
#pragma GCC diagnostic pop
#undef TESSALY_BOX_BUILDER_PRAGMAS
#endif

}  // namespace tessaly::test
