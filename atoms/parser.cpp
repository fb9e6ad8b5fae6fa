#include "atoms/parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "atoms/box_header.h"
#include "atoms/fourcc.h"
#include "atoms/fragments.h"
#include "atoms/load_budget.h"
#include "atoms/movie_headers.h"
#include "atoms/movie_structure.h"
#include "atoms/processing.h"
#include "atoms/sample_descriptions.h"
#include "atoms/metadata.h"
#include "atoms/prores.h"
#include "atoms/segments.h"
#include "atoms/streaming_bootstrap.h"
#include "atoms/utility.h"
#include "platform/debug_log.h"

namespace tessaly {
namespace {

constexpr TChildRow kTopLevelAtoms[] = {
    {fourcc("ftyp"), CreateAtom<TQTftypAtom>},
    {fourcc("styp"), CreateAtom<TMP4stypBox>},
    {fourcc("moov"), CreateAtom<TQTmoovAtom>},
    {fourcc("moof"), CreateAtom<TMP4moofBox>},
    {fourcc("mfra"), CreateAtom<TMP4mfraBox>},
    {fourcc("meta"), CreateAtom<TMP4metaBox>},
    {fourcc("pdin"), CreateAtom<TMP4pdinBox>},
    {fourcc("pnot"), CreateAtom<TQTpnotAtom>},
    {fourcc("sidx"), CreateAtom<TMP4sidxBox>},
    {fourcc("ssix"), CreateAtom<TMP4ssixBox>},
    {fourcc("prft"), CreateAtom<TMP4prftBox>},
    {fourcc("abst"), CreateAtom<TMP4abstBox>},
    {fourcc("afra"), CreateAtom<TMP4afraBox>},
    {fourcc("auth"), CreateAtom<TMP4authBox>},
    {fourcc("titl"), CreateAtom<TMP4titlBox>},
    {fourcc("dscp"), CreateAtom<TMP4dscpBox>},
    {fourcc("cprt"), CreateAtom<TMP4cprtBox>},
    {fourcc("icpf"), CreateAtom<TMP4icpfBox>},
};

constexpr std::uint32_t kQuickTimeBrand = fourcc("qt  ");

// True when the ftyp or styp atom names 'qt  ' as major or compatible brand.
bool HasQuickTimeBrand(const TQTBaseAtom& atom) {
  if (const auto* ftyp = dynamic_cast<const TQTftypAtom*>(&atom)) {
    if (ftyp->QTftypAtom().Major_Brand == kQuickTimeBrand) return true;
    for (int i = 0; i < ftyp->Compatible_Brands_Count(); ++i)
      if (ftyp->GetCompatible_BrandsEntry(i) == kQuickTimeBrand) return true;
    return false;
  }
  if (const auto* styp = dynamic_cast<const TMP4stypBox*>(&atom)) return styp->HasBrand(kQuickTimeBrand);
  return false;
}

// A handler code worth reporting: not four blanks (nor four NULs).
bool IsNamedCode(const std::string& text) { return !text.empty() && text != "    "; }

}  // namespace

std::span<const TChildRow> TopLevelAtomTable() { return kTopLevelAtoms; }

TQuickTimeParser::TQuickTimeParser() = default;

TQuickTimeParser::~TQuickTimeParser() { UnloadFile(); }

HRESULT TQuickTimeParser::SetReportFunction(TReportFunction reportFunction) {
  FReportFunction = reportFunction;
  return S_OK;
}

void TQuickTimeParser::Reset() {
  FMovieAtom = nullptr;
  FMainAtom.reset();
  FFileStream.reset();
  FDuration = 0;
  FIsFragmented = false;
  FIsQuickTime = false;
  FLoadFailure.clear();
}

HRESULT TQuickTimeParser::UnloadFile() {
  return Guarded("TQuickTimeParser.UnloadFile", E_FAIL, [&] {
    Reset();
    return S_OK;
  });
}

HRESULT TQuickTimeParser::ReloadFile() {
  return Guarded("TQuickTimeParser.ReloadFile", E_FAIL, [&] {
    if (!FFileStream || !FMainAtom) return E_FAIL;
    auto* memory = dynamic_cast<const TMemoryStream*>(FFileStream.get());
    if (memory != nullptr) {
      std::vector<std::uint8_t> bytes = memory->Bytes();
      std::string name = memory->FileName();
      return LoadFromMemory(std::move(bytes), std::move(name));
    }
    const std::string name = FFileStream->FileName();
    UnloadFile();
    return LoadFile(name);
  });
}

HRESULT TQuickTimeParser::Report(std::int32_t module, std::int32_t reportType, std::int32_t validationID,
                                 std::string_view message) const {
  return SendReport(FReportFunction, module, reportType, validationID, message);
}

HRESULT TQuickTimeParser::LoadFile(const std::string& fileName) {
  TAllocationWatch watch;
  return LoadResult(Guarded("TQuickTimeParser.LoadFile", E_FAIL, [&] {
                      Reset();
                      FLoadingCaceled = false;
                      if (!FileExists(fileName)) return E_FAIL;
                      auto file = std::make_unique<TFileStream>();
                      if (!file->Open(fileName)) return E_FAIL;
                      return LoadSource(std::move(file));
                    }),
                    watch);
}

HRESULT TQuickTimeParser::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name) {
  TAllocationWatch watch;
  return LoadResult(Guarded("TQuickTimeParser.LoadFile", E_FAIL, [&] {
                      Reset();
                      FLoadingCaceled = false;
                      return LoadSource(std::make_unique<TMemoryStream>(std::move(bytes), std::move(name)));
                    }),
                    watch);
}

HRESULT TQuickTimeParser::LoadResult(HRESULT result, const TAllocationWatch& watch) {
  // A table cut short for want of memory must not pass for the file's.
  if (!watch.Failed()) return result;
  if (FLoadFailure.empty())
    FLoadFailure = "out of memory reading " + (watch.Box().empty() ? std::string("the file") : watch.Box());
  return E_OUTOFMEMORY;
}

HRESULT TQuickTimeParser::LoadSource(std::unique_ptr<TByteSource> source) {
  FFileStream = std::move(source);
  // The root holds the budget that every record of the file draws on.
  FMainAtom = std::make_unique<TQTRootAtom>(FFileStream->Size());
  FMainAtom->SetReportFunction(FReportFunction);
  if (!WalkTopLevel()) return E_FAIL;
  if (FMovieAtom != nullptr) ReportMovieFacts();
  if (FIsFragmented) {
    FIsQuickTime = false;
    BindFragments();
  }
  return S_OK;
}

bool TQuickTimeParser::WalkTopLevel() {
  const TByteSource& file = *FFileStream;
  const std::int64_t fileSize = file.Size();
  std::int64_t position = 0;
  std::int64_t previousSize = 0;
  bool metFragment = false;
  while (true) {
    position += previousSize;
    std::uint8_t head[16];
    // No byte at all ends the walk normally.
    const std::int64_t got = std::max<std::int64_t>(file.ReadAt(position, head, sizeof head), 0);
    if (got == 0) break;
    const std::int64_t streamPos = position + got;
    TBoxHeader header;
    const TBoxHeaderRead read = ReadBoxHeader(std::span<const std::uint8_t>(head, static_cast<std::size_t>(got)), header);
    if (read == TBoxHeaderRead::NoSizeField || read == TBoxHeaderRead::NoType) {
      // A partial size field or type.
      Report(32, 3, 401, fmt::format("Cannot read atom/box type from file. End of file reached at 0x{:08X} .", streamPos));
      break;
    }
    if (read == TBoxHeaderRead::NoLargeSize) {
      Report(32, 3, 402, fmt::format("Incomplete atom/box. End of file reached at 0x{:08X} .", streamPos));
      break;
    }
    const std::uint32_t sizeField = header.SizeField;
    const std::uint32_t type = header.Type;
    const std::int64_t headerSize = header.HeaderSize;
    std::int64_t atomSize = header.Size();
    std::int64_t extendedSize = header.ExtendedSize;
    bool toEndOfFile = false;
    if (sizeField == 1) {
      // A negative 64-bit size ends the walk as a zero one does, keeping what was read.
      if (atomSize <= 0) {
        Report(32, 3, 730, fmt::format("Atom/Box with zero length found at 0x{:08X} .", position + headerSize));
        break;
      }
    } else if (sizeField == 0) {
      // The last box may extend to the end of the file.
      atomSize = fileSize - position;
      extendedSize = atomSize;
      toEndOfFile = true;
    }

    std::unique_ptr<TQTBaseAtom> atom;
    const TChildRow* row = FindChildRow(kTopLevelAtoms, type);
    // A known atom smaller than its own header is stepped over unread.
    const bool known = row != nullptr && atomSize >= headerSize;
    if (known) {
      if (atomSize > fileSize - position) {
        Report(32, 3, 402, fmt::format("Incomplete atom/box. End of file reached at 0x{:08X} .", fileSize));
        break;
      }
      std::vector<std::uint8_t> buffer;
      try {
        buffer.resize(static_cast<std::size_t>(atomSize));
      } catch (const std::bad_alloc&) {
        FLoadFailure = fmt::format("out of memory: the {} atom/box at 0x{:016X} takes {} bytes",
                                   FourCCToString(type), position, atomSize);
        NoteAllocationFailure("TQuickTimeParser.LoadFile");
        return false;
      }
      const std::int64_t read = file.ReadAt(position, buffer.data(), atomSize);
      if (read < atomSize) {
        Report(32, 3, 402, fmt::format("Incomplete atom/box. End of file reached at 0x{:08X} .",
                                       position + (read > 0 ? read : 0)));
        break;
      }
      atom = row->Create(FMainAtom.get(), 0);
      atom->SetAtomOffset(position);
      atom->SetReportFunction(FReportFunction);
      atom->SetProgressFunction(FProgressMessageFunction);
      atom->LoadFromMemory(buffer.data(), atomSize);
      if (TAllocationWatch::CurrentFailed()) {
        if (TAllocationWatch::FailedWithoutBox()) TAllocationWatch::NoteBox(atom->GetAtomPathString());
        return false;
      }
      if (toEndOfFile) {
        atom->SetAtomSize(0);
        atom->SetAtomExtendedSize(atomSize);
      }
    } else {
      atom = std::make_unique<TQTBaseAtom>(FMainAtom.get());
      atom->SetAtomSize(sizeField);
      atom->SetAtomType(type);
      atom->SetAtomExtendedSize(extendedSize);
      atom->SetAtomOffset(position);
      atom->SetReportFunction(FReportFunction);
      atom->SetProgressFunction(FProgressMessageFunction);
    }
    TQTBaseAtom* added = FMainAtom->AddChildAtom(std::move(atom));
    const int index = FMainAtom->ChildCount() - 1;

    if (known) {
      if (type == fourcc("ftyp") || type == fourcc("styp")) {
        if (HasQuickTimeBrand(*added)) FIsQuickTime = true;
      } else if (type == fourcc("moov")) {
        FMovieAtom = added;
        Report(32, 1, 501, fmt::format("QT/MP4 moov atom/box order index = {}", index));
      } else if (type == fourcc("moof") || type == fourcc("mfra")) {
        FIsFragmented = true;
        metFragment = true;
      }
    } else if (type == fourcc("mdat") && !metFragment && row == nullptr) {
      Report(32, 1, 502, fmt::format("QT/MP4 mdat atom/box order index = {}", index));
    }

    if (IsProcessingCanceled()) {
      FLoadingCaceled = true;
      AddMessageToProcessingForm("Canceled...");
      return false;
    }
    // An atom reaching the end of the file is the last one.
    if (toEndOfFile || atomSize >= fileSize - position) break;
    previousSize = atomSize;
  }
  return true;
}

void TQuickTimeParser::ReportMovieFacts() {
  int trackNumber = 0;
  for (const auto& child : FMovieAtom->ChildAtoms()) {
    if (const auto* mvhd = dynamic_cast<const TQTmvhdAtom*>(child.get())) {
      const TQTMovieHeader& h = mvhd->QTMovieHeader();
      Report(32, 1, 503, fmt::format("QT/MP4 moov mvhd - Version = {}", h.Version));
      Report(32, 1, 504, "QT/MP4 moov mvhd - Creation Time = " +
                             MacSecondsToText(static_cast<std::uint64_t>(h.CreationTime)));
      Report(32, 1, 505, "QT/MP4 moov mvhd - Modification Time = " +
                             MacSecondsToText(static_cast<std::uint64_t>(h.ModificationTime)));
      Report(32, 1, 506, fmt::format("QT/MP4 moov mvhd - Time Scale = {}", h.TimeScale));
      Report(32, 1, 507, fmt::format("QT/MP4 moov mvhd - Duration = {}", h.Duration));
      Report(32, 1, 508, "QT/MP4 moov mvhd - Preferred Rate = " + Fixed16_16ValueToText(h.PreferredRate.Value()));
      Report(32, 1, 509, fmt::format("QT/MP4 moov mvhd - Preferred Volume = {}", h.PreferredVolume));
      Report(32, 1, 510,
             fmt::format("QT/MP4 moov mvhd - Tracks Count = {}", static_cast<std::int64_t>(h.NextTrackID) - 1));
      if (h.TimeScale != 0) FDuration = static_cast<double>(h.Duration) / h.TimeScale;
      Report(32, 1, 511, "QT/MP4 Duration = " + SecondsToTimecodeText(FDuration));
    } else if (const auto* trak = dynamic_cast<const TQTtrakAtom*>(child.get())) {
      ++trackNumber;
      const auto* mdia = trak->FindChild<TQTmdiaAtom>(fourcc("mdia"));
      if (mdia == nullptr) continue;
      if (const auto* hdlr = mdia->FindChild<TQThdlrAtom>(fourcc("hdlr"))) {
        const std::string subType = FourCCToString(hdlr->QTHandlerReference().ComponentSubType);
        const std::string manufacturer = FourCCToString(hdlr->QTHandlerReference().ComponentManufacturer);
        if (IsNamedCode(subType))
          Report(32, 1, 512,
                 fmt::format("QT/MP4 moov mvhd trak {} mdia hdlr - Component Sub Type = '{}'", trackNumber, subType));
        if (IsNamedCode(manufacturer))
          Report(32, 1, 513,
                 fmt::format("QT/MP4 moov mvhd trak {} mdia hdlr - Component Manufacturer = '{}'", trackNumber,
                             manufacturer));
      }
      TQTBaseAtom* minf = nullptr;
      TQTBaseAtom* stbl = nullptr;
      TQTBaseAtom* stsd = nullptr;
      if (mdia->FindAtom(fourcc("minf"), minf) && minf->FindAtom(fourcc("stbl"), stbl) &&
          stbl->FindAtom(fourcc("stsd"), stsd))
        ReportSampleDescriptionFacts(trackNumber, *stsd);
    }
  }
}

void TQuickTimeParser::ReportSampleDescriptionFacts(int trackNumber, const TQTBaseAtom& atom) {
  const auto* stsd = dynamic_cast<const TQTstsdAtom*>(&atom);
  if (stsd == nullptr) return;
  const std::string prefix = fmt::format("QT/MP4 moov mvhd trak {} mdia minf stbl stsd - ", trackNumber);
  auto info = [&](std::int32_t id, const std::string& text) { Report(32, 1, id, prefix + text); };
  switch (stsd->TrackType()) {
    case kTrackTypeVideo: {
      info(514, fmt::format("Video Descriptors Count = {}", stsd->VideoDescriptorsCount()));
      int n = 0;
      for (const auto& v : stsd->VideoDescriptors()) {
        ++n;
        info(515, fmt::format("Video Descriptor # {} Data Format = '{}'", n, FourCCToString(v->DataFormat)));
        info(516, fmt::format("Video Descriptor # {} Vendor = '{}'", n, FourCCToString(v->Vendor)));
        info(517, fmt::format("Video Descriptor # {} Width = {}", n, v->Width));
        info(518, fmt::format("Video Descriptor # {} Height = {}", n, v->Height));
      }
      break;
    }
    case kTrackTypeSound: {
      info(519, fmt::format("Sound Descriptors Count = {}", stsd->SoundDescriptorsCount()));
      int n = 0;
      for (const auto& a : stsd->SoundDescriptors()) {
        ++n;
        info(520, fmt::format("Sound Descriptor # {} Data Format = '{}'", n, FourCCToString(a->DataFormat)));
        info(521, fmt::format("Sound Descriptor # {} Vendor = '{}'", n, FourCCToString(a->Vendor())));
        info(522, fmt::format("Sound Descriptor # {} Number Of Channels = {}", n, a->NumberOfChannels()));
        info(523, fmt::format("Sound Descriptor # {} Sample Size = {}", n, a->SampleSize()));
        info(524, fmt::format("Sound Descriptor # {} Sample Rate = {}", n, a->SampleRate()));
      }
      break;
    }
    case kTrackTypeTimecode: {
      info(525, fmt::format("Timecode Descriptors Count = {}", stsd->TimecodeDescriptorsCount()));
      int n = 0;
      for (const auto& t : stsd->TimecodeDescriptors()) {
        ++n;
        const auto& r = t->QTTimecodeDescriptorAtom();
        info(526, fmt::format("Timecode Descriptor # {} Data Format = '{}'", n, FourCCToString(r.AtomType)));
        info(527, fmt::format("Timecode Descriptor # {} Time Scale = {}", n, r.TimeScale));
        info(528, fmt::format("Timecode Descriptor # {} Frame Duration = {}", n, r.FrameDuration));
        info(529, fmt::format("Timecode Descriptor # {} Number Of Frames = {}", n, r.NumberOfFrames));
      }
      break;
    }
    default: break;
  }
}

void TQuickTimeParser::BindFragments() {
  if (!FFileStream) return;
  // One index of the movie's tracks for all fragments, and one bound on the
  // samples of runs without a sample table for the whole file.
  TFragmentBinding binding(FMovieAtom, FFileStream->Size());
  binding.TablelessLeft = static_cast<TQTRootAtom&>(*FMainAtom).Budget().UnbackedSamplesLeft();
  for (const auto& child : FMainAtom->ChildAtoms())
    if (auto* moof = dynamic_cast<TMP4moofBox*>(child.get())) moof->SetMOOVAtom(binding);
}

}  // namespace tessaly
