/*
 * Describes two random-access boxes as plain records plus the atom classes that own them. Each
 * record lists its body once, in a Fields template that takes any io object with the right
 * methods, so reading, writing and counting can share one field order. For tfra the box record
 * must be complete before an entry is handled, because its version and length codes set the width
 * of every entry field.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "atoms/base_atom.h"

namespace tessaly {

// The N bytes at data as an unsigned big-endian number (0 for nullptr).
std::uint32_t ReadBigEndianValue(const std::uint8_t* data, int n);
// Writes the low n bytes of value big-endian (nothing for nullptr).
void WriteBigEndianValue(std::uint8_t* data, int n, std::uint32_t value);

// The four header words stay out of Fields: the full box writer puts out those 12 bytes itself and
// then calls Fields, which adds 4 for this record, 16 in all.
struct TMP4MovieFragmentRandomAccessBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t size = 0;
  template <class IO>
  void Fields(IO& io) {
    io.u32(size);
  }
};

class TMP4mfroBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TMP4MovieFragmentRandomAccessBox& MP4MovieFragmentRandomAccessBox() const { return FMP4MovieFragmentRandomAccessBox; }
  TMP4MovieFragmentRandomAccessBox& MP4MovieFragmentRandomAccessBox() { return FMP4MovieFragmentRandomAccessBox; }

 private:
  TMP4MovieFragmentRandomAccessBox FMP4MovieFragmentRandomAccessBox;
};

struct TMP4TrackFragmentRandomAccessBox {
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  std::uint32_t Version = 0;
  std::uint32_t Flags = 0;
  std::uint32_t track_ID = 0;
  std::uint32_t reserved = 0;
  std::uint32_t length_size_of_traf_num = 0;
  std::uint32_t length_size_of_trun_num = 0;
  std::uint32_t length_size_of_sample_num = 0;
  std::uint32_t number_of_entry = 0;
  // The fields after version and flags that precede the entries.
  template <class IO>
  void Fields(IO& io) {
    io.u32(track_ID);
    // Packed before the io call and unpacked after it, so one body serves both directions: a
    // writer takes this value, a reader replaces it. With reserved 0 and codes 1, 2 and 3 the word
    // is 16 + 8 + 3 = 0x1B.
    std::uint32_t lengths = (reserved & 0x3FFFFFF) << 6 | (length_size_of_traf_num & 3) << 4 |
                            (length_size_of_trun_num & 3) << 2 | (length_size_of_sample_num & 3);
    io.u32(lengths);
    reserved = lengths >> 6;
    length_size_of_traf_num = lengths >> 4 & 3;
    length_size_of_trun_num = lengths >> 2 & 3;
    length_size_of_sample_num = lengths & 3;
    io.u32(number_of_entry);
  }
};

struct TtfraEntry {
  std::int64_t time = 0;
  std::int64_t moof_offset = 0;
  std::uint32_t traf_number = 0;
  std::uint32_t trun_number = 0;
  std::uint32_t sample_number = 0;
  // One entry in the widths the box's version and length sizes give.
  template <class IO>
  void Fields(IO& io, const TMP4TrackFragmentRandomAccessBox& box) {
    // Only version 1 selects 64-bit values; any other version uses 32 bits.
    io.u32or64(box.Version == 1, time);
    io.u32or64(box.Version == 1, moof_offset);
    // A code is the byte count less one, so 0 means 1 byte and 3 means 4. With all three codes 0
    // an entry takes 4 + 4 + 3 = 11 bytes in version 0 and 19 in version 1.
    io.uN(static_cast<int>(box.length_size_of_traf_num & 3) + 1, traf_number);
    io.uN(static_cast<int>(box.length_size_of_trun_num & 3) + 1, trun_number);
    io.uN(static_cast<int>(box.length_size_of_sample_num & 3) + 1, sample_number);
  }
};

class TMP4tfraBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT AssignAtom(const TQTBaseAtom* source, TQTBaseAtom* newOwner) override;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  HRESULT SaveToMemory(std::uint8_t* data, std::int64_t size) const override;

  const TMP4TrackFragmentRandomAccessBox& MP4TrackFragmentRandomAccessBox() const { return FMP4TrackFragmentRandomAccessBox; }
  TMP4TrackFragmentRandomAccessBox& MP4TrackFragmentRandomAccessBox() { return FMP4TrackFragmentRandomAccessBox; }
  // Counts the entries held, not number_of_entry in the record, which AddSampleEntry and ClearList
  // leave unchanged.
  std::uint32_t SamplesCount() const { return static_cast<std::uint32_t>(FtfraSamples.size()); }
  const TtfraEntry* GetSampleEntry(std::uint32_t index) const;
  void SetSampleEntry(std::uint32_t index, const TtfraEntry& value);
  void AddSampleEntry(const TtfraEntry& value) { FtfraSamples.push_back(value); }
  void ClearList() { FtfraSamples.clear(); }
  // Bytes of one entry for the stored version and length codes.
  std::int64_t EntryLength() const;

 private:
  TMP4TrackFragmentRandomAccessBox FMP4TrackFragmentRandomAccessBox;
  std::vector<TtfraEntry> FtfraSamples;
};

}  // namespace tessaly
