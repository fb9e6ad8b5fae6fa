/*
 * Reads the headers of one ProRes frame held in memory, from the outer box down to frame, picture
 * and slice; no pixel data is decoded. Each level reads its own header, works out where the next
 * level starts and passes on a pointer with the number of bytes left. A size that overruns the
 * buffer can end the descent early and still give S_OK, so what was found shows in the slice
 * counts rather than in the result.
 */
#include "atoms/prores.h"

#include <algorithm>

#include "atoms/check_numbers.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {

HRESULT TProResSlice::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TProResSlice.LoadFromMemory", E_FAIL, [&] {
    // The fields below take 1 + 1 + 2 + 2 = 6 bytes.
    if (size <= 5) return E_FAIL;
    ByteReader r(data, size);
    FProResSliceHeader.slice_hdr_size = r.u8();
    FProResSliceHeader.scale_factor = r.u8();
    FProResSliceHeader.luma_data_size = r.u16();
    FProResSliceHeader.u_data_size = r.u16();
    return S_OK;
  });
}

const TProResSlice* TProResPicture::GetSlice(std::int64_t index) const {
  return Guarded("TProResPicture.GetSlice", static_cast<const TProResSlice*>(nullptr),
                 [&]() -> const TProResSlice* {
                   // The header's count is only what the file claims; the list is shorter when
                   // slice data is cut off or the count passes the cap, so both bound the index.
                   if (index < 0 || index >= FProResPictureHeader.total_slices ||
                       index >= static_cast<std::int64_t>(FProResSliceList.size()))
                     return nullptr;
                   return FProResSliceList[static_cast<std::size_t>(index)].get();
                 });
}

std::uint32_t TProResPicture::GetSliceSize(std::int64_t index) const {
  return Guarded("TProResPicture.GetSliceSize", 0u, [&]() -> std::uint32_t {
    if (index < 0 || index >= FProResPictureHeader.total_slices ||
        index >= static_cast<std::int64_t>(FSliceIndexTable.size()))
      return 0;
    return FSliceIndexTable[static_cast<std::size_t>(index)];
  });
}

HRESULT TProResPicture::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TProResPicture.LoadFromMemory", E_FAIL, [&] {
    if (size <= 7) return E_FAIL;
    FProResSliceList.clear();
    ByteReader r(data, size);
    TProResPictureHeader& h = FProResPictureHeader;
    h.pic_hdr_size = r.u8();
    h.pic_data_size = r.u32();
    h.total_slices = r.u16();
    const std::uint8_t factors = r.u8();
    h.slice_width_factor = factors >> 4;
    h.slice_height_factor = factors & 0x0F;
    // The slice table and the slices stay inside the picture's bytes; at most
    // 4,096 sizes are kept.
    if (!r.seek(h.pic_hdr_size / 8)) return S_OK;
    // With 5,000 slices declared and 6,000 bytes left, tableCount is 4,096 and present is 3,000:
    // the table keeps 3,000 sizes and no slice is loaded, since the end of the table was not
    // reached.
    const std::int64_t tableCount = std::min<std::int64_t>(h.total_slices, kMaxSlices);
    const std::int64_t present = std::min<std::int64_t>(tableCount, r.remaining() / 2);
    FSliceIndexTable.clear();
    FSliceIndexTable.reserve(static_cast<std::size_t>(present));
    for (std::int64_t i = 0; i < present; ++i) FSliceIndexTable.push_back(r.u16());
    if (present < tableCount) return S_OK;
    // Sizes past the 4,096th are stepped over.
    if (!r.skip(2 * (static_cast<std::int64_t>(h.total_slices) - tableCount))) return S_OK;
    // Slice data starts right after the full table, and a slice's start is this position plus the
    // sizes of all slices before it.
    std::int64_t position = r.position();
    for (std::int64_t i = 0; i < tableCount; ++i) {
      const std::int64_t sliceSize = FSliceIndexTable[static_cast<std::size_t>(i)];
      // One overrunning slice ends the loop, because every later start depends on its size.
      if (sliceSize > size - position) break;
      auto slice = std::make_unique<TProResSlice>();
      // A slice under 6 bytes is still listed, with a zero header, which keeps list and table
      // indexes in step.
      slice->LoadFromMemory(data + position, sliceSize);
      FProResSliceList.push_back(std::move(slice));
      position += sliceSize;
    }
    return S_OK;
  });
}

HRESULT TProResFrame::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TProResFrame.LoadFromMemory", E_FAIL, [&] {
    ByteReader r(data, size);
    TProResFrameHeader& h = FProResFrameHeader;
    h.hdrSize = r.u16();
    h.version = r.u16();
    h.creatorID = r.fourcc();
    h.frameWidth = r.u16();
    h.frameHeight = r.u16();
    h.frameFlags = r.u8();
    h.reserved1 = r.u8();
    h.primaries = r.u8();
    h.transf_func = r.u8();
    h.colorMatrix = r.u8();
    const std::uint8_t pix = r.u8();
    h.src_pix_fmt = pix >> 4;
    h.alpha_info = pix & 0x0F;
    h.reserved2 = r.u8();
    h.QMatFlags = r.u8();
    // A matrix is stored only if its bit is set, luma first; with both, the header read here is 20
    // + 64 + 64 = 148 bytes.
    if (h.QMatFlags & 2) r.raw(h.QMatLuma);
    if (h.QMatFlags & 1) r.raw(h.QMatChroma);
    if (h.hdrSize >= size) return S_OK;
    // The picture is found by the stored header size, not the reader's position, so extra header
    // bytes not read here are stepped over.
    const std::uint8_t* picture = data + h.hdrSize;
    const std::int64_t rest = size - h.hdrSize;
    FProResPicture1->LoadFromMemory(picture, rest);
    const std::int64_t first = FProResPicture1->ProResPictureHeader().pic_data_size;
    // Flags 0x84 give 1 here and call for a second picture, 0x80 gives 0. With rest at 1,000 and
    // first at 600, the second picture gets 400 bytes.
    if (((h.frameFlags >> 2) & 3) != 0 && rest > first)
      FProResPicture2->LoadFromMemory(picture + first, rest - first);
    return S_OK;
  });
}

HRESULT TMP4icpfBox::LoadFromMemory(const std::uint8_t* data, std::int64_t size) {
  return Guarded("TMP4icpfBox.LoadFromMemory", E_FAIL, [&] {
    TQTBaseAtom::LoadFromMemory(data, size);
    // A new container for each load carries nothing over from the last one, and the accessor has
    // an object to return even when the size check below fails.
    FMP4ProResFrameContainerBox = std::make_unique<TMP4ProResFrameContainerBox>();
    ByteReader r(data, size);
    FMP4ProResFrameContainerBox->AtomSize = r.u32();
    FMP4ProResFrameContainerBox->AtomType = FourCCBigEndian(r.fourcc());
    if (size <= 40) {
      ReportIncompleteAtom(QT_UNNUMBERED_REPORT);
      return E_FAIL;
    }
    // The frame follows the 8 bytes of size and type. Its own result is not passed on.
    FMP4ProResFrameContainerBox->FProResFrame->LoadFromMemory(data + 8, size - 8);
    return S_OK;
  });
}

}  // namespace tessaly
