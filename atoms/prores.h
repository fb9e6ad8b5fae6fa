/*
 * Holds the header fields of a ProRes frame as a tree of box, container, frame, two pictures and
 * their slices, each level owning the one below. The LoadFromMemory calls fill it from the top
 * down, and the tree keeps no pointer into the source bytes. Fields are kept as stored even when
 * the bytes present do not bear them out, so a count or size taken from a header is a claim to
 * check.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "atoms/base_atom.h"

namespace tessaly {

struct TProResFrameHeader {
  // Bytes from the start of the frame to the first picture.
  std::uint32_t hdrSize = 0;
  std::uint32_t version = 0;
  std::uint32_t creatorID = 0;  // as stored
  std::uint32_t frameWidth = 0;
  std::uint32_t frameHeight = 0;
  // A second picture is looked for when bit 2 or bit 3 is set.
  std::uint32_t frameFlags = 0;
  std::uint32_t reserved1 = 0;
  std::uint32_t primaries = 0;
  std::uint32_t transf_func = 0;
  std::uint32_t colorMatrix = 0;
  std::uint32_t src_pix_fmt = 0;
  std::uint32_t alpha_info = 0;
  std::uint32_t reserved2 = 0;
  // Value 2 marks a stored luma matrix, value 1 a chroma one. An absent matrix is left as it was,
  // all zero in a new frame.
  std::uint32_t QMatFlags = 0;
  std::uint8_t QMatLuma[64] = {};
  std::uint8_t QMatChroma[64] = {};
};

struct TProResPictureHeader {
  // Divided by 8 to find the slice table: 64 puts it 8 bytes into the picture.
  std::uint32_t pic_hdr_size = 0;
  // Counted from the start of the picture, header included; the second picture begins at this
  // offset.
  std::uint32_t pic_data_size = 0;
  std::uint32_t total_slices = 0;
  // The high half of one stored byte, with the height factor in the low half: 0x31 gives 3 and 1.
  std::uint32_t slice_width_factor = 0;
  std::uint32_t slice_height_factor = 0;
};

struct TProResSliceHeader {
  std::uint32_t slice_hdr_size = 0;
  std::uint32_t scale_factor = 0;
  // As declared; not compared with the bytes the slice really has.
  std::uint32_t luma_data_size = 0;
  std::uint32_t u_data_size = 0;
};

class TProResSlice {
 public:
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size);
  const TProResSliceHeader& ProResSliceHeader() const { return FProResSliceHeader; }
  TProResSliceHeader& ProResSliceHeader() { return FProResSliceHeader; }

 private:
  TProResSliceHeader FProResSliceHeader;
};

class TProResPicture {
 public:
  static constexpr int kMaxSlices = 4096;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size);
  const TProResPictureHeader& ProResPictureHeader() const { return FProResPictureHeader; }
  TProResPictureHeader& ProResPictureHeader() { return FProResPictureHeader; }
  // The declared count, up to 65,535 from its 16-bit field; it can exceed both counts below.
  std::uint32_t SlicesCount() const { return FProResPictureHeader.total_slices; }
  // nullptr for an index with no loaded slice. The picture owns the result, so do not hold it
  // across another load.
  const TProResSlice* GetSlice(std::int64_t index) const;
  // 0 means either an index out of range or a stored size of zero.
  std::uint32_t GetSliceSize(std::int64_t index) const;
  // The slice sizes the picture's bytes hold, at most kMaxSlices.
  int SliceSizesCount() const { return static_cast<int>(FSliceIndexTable.size()); }
  int SliceListCount() const { return static_cast<int>(FProResSliceList.size()); }

 private:
  TProResPictureHeader FProResPictureHeader;
  // Only the sizes read, so a count the bytes do not hold costs nothing.
  std::vector<std::uint32_t> FSliceIndexTable;
  // Entry i belongs to size i of the table; the list is shorter when the slice data ends early.
  std::vector<std::unique_ptr<TProResSlice>> FProResSliceList;
};

class TProResFrame {
 public:
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size);
  const TProResFrameHeader& ProResFrameHeader() const { return FProResFrameHeader; }
  TProResFrameHeader& ProResFrameHeader() { return FProResFrameHeader; }
  const TProResPicture& ProResPicture1() const { return *FProResPicture1; }
  const TProResPicture& ProResPicture2() const { return *FProResPicture2; }

 private:
  TProResFrameHeader FProResFrameHeader;
  std::unique_ptr<TProResPicture> FProResPicture1 = std::make_unique<TProResPicture>();
  // Allocated even for a frame with one picture, so its accessor can be called at any time; in a
  // new frame it then shows zero slices.
  std::unique_ptr<TProResPicture> FProResPicture2 = std::make_unique<TProResPicture>();
};

struct TMP4ProResFrameContainerBox {
  std::unique_ptr<TProResFrame> FProResFrame = std::make_unique<TProResFrame>();
  std::uint32_t AtomSize = 0;
  std::uint32_t AtomType = 0;
  const TProResFrame& ProResFrame() const { return *FProResFrame; }
};

// One ProRes frame ('icpf' right after its size).
class TMP4icpfBox : public TQTBaseAtom {
 public:
  using TQTBaseAtom::TQTBaseAtom;
  HRESULT LoadFromMemory(const std::uint8_t* data, std::int64_t size) override;
  // Do not keep this reference across LoadFromMemory, which replaces the container.
  const TMP4ProResFrameContainerBox& MP4ProResFrameContainerBox() const { return *FMP4ProResFrameContainerBox; }

 private:
  std::unique_ptr<TMP4ProResFrameContainerBox> FMP4ProResFrameContainerBox =
      std::make_unique<TMP4ProResFrameContainerBox>();
};

}  // namespace tessaly
