/*
 * Builds an atom tree from a QuickTime or MP4 file, or from bytes in memory, by stepping through
 * the top-level boxes: known kinds are parsed whole, the others keep just their header. A load
 * clears the parser, walks the source, reports what the movie atom says and ties fragments to the
 * movie. A visiting load first scans the headers for the last movie atom, so that the walk can
 * hand atoms to the caller and free them while that movie stays. Tree, stream and movie pointer
 * live until the next load or unload.
 */
#include "atoms/parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "atoms/box_header.h"
#include "atoms/check_numbers.h"
#include "atoms/fourcc.h"
#include "atoms/fragments.h"
#include "atoms/load_budget.h"
#include "atoms/module_kinds.h"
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

// The kinds the walk reads into memory and parses. mdat is absent on purpose of size: it gets a
// header-only atom, so its media bytes are never loaded. ReadsWhole consults the same table, which
// keeps the scan for the last movie atom in step with the walk.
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

// Reads the top level through one block of read-ahead, so that a file of
// many small atoms costs few reads; an atom larger than the block is read on
// its own.
class TReadAhead {
 public:
  explicit TReadAhead(const TByteSource& file) : FFile(file), FBlock(static_cast<std::size_t>(kBlockBytes)) {}

  // Up to count bytes at offset: a view into the block, shorter at the end
  // of the file; empty for more than a block.
  std::span<const std::uint8_t> View(std::int64_t offset, std::int64_t count) {
    // A request above one block gets an empty view; WalkTopLevel sees that as too short and reads
    // the atom into its own buffer.
    if (offset < 0 || count <= 0 || count > kBlockBytes) return {};
    // The block is refilled from the requested offset, so any request of up to a block then fits.
    // With 65536 bytes held from offset 0, 16 bytes at 65530 would end at 65546, and the block
    // restarts at 65530.
    if (offset < FStart || offset + count > FStart + FLength) Fill(offset);
    const std::int64_t from = offset - FStart;
    if (from < 0 || from >= FLength) return {};
    // The view points into FBlock, so it holds only until a later call refills the block.
    return {FBlock.data() + from, static_cast<std::size_t>(std::min(count, FLength - from))};
  }

 private:
  static constexpr std::int64_t kBlockBytes = 64 * 1024;

  void Fill(std::int64_t offset) {
    FStart = offset;
    // A negative read result counts as no bytes, which makes View return an empty span instead of
    // working with a negative length.
    FLength = std::max<std::int64_t>(FFile.ReadAt(offset, FBlock.data(), kBlockBytes), 0);
  }

  const TByteSource& FFile;
  std::vector<std::uint8_t> FBlock;
  std::int64_t FStart = 0;
  std::int64_t FLength = 0;
};

// A handler code worth reporting: not four blanks (nor four NULs).
bool IsNamedCode(const std::string& text) { return !text.empty() && text != "    "; }

}  // namespace

std::span<const TChildRow> TopLevelAtomTable() { return kTopLevelAtoms; }

TQuickTimeParser::TQuickTimeParser() = default;

TQuickTimeParser::~TQuickTimeParser() { UnloadFile(); }

HRESULT TQuickTimeParser::SetReportFunction(TReportFunction reportFunction) {
  // Kept here and passed to the root by LoadSource, so it has to be set before a load for the
  // atoms of that load to share it.
  FReportFunction = reportFunction;
  return S_OK;
}

void TQuickTimeParser::Reset() {
  // FMovieAtom points at a child owned by the root, so it is cleared along with the tree. The
  // callbacks are not touched and serve the next load.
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
    // Both are set before the walk begins, so a load whose walk failed can be repeated, while one
    // whose file did not open cannot.
    if (!FFileStream || !FMainAtom) return E_FAIL;
    auto* memory = dynamic_cast<const TMemoryStream*>(FFileStream.get());
    if (memory != nullptr) {
      // Bytes and name are copied out first, because LoadFromMemory resets the parser and with it
      // frees the stream that owns them.
      std::vector<std::uint8_t> bytes = memory->Bytes();
      std::string name = memory->FileName();
      return LoadFromMemory(std::move(bytes), std::move(name));
    }
    // A copy again, as UnloadFile frees the stream. The file is loaded the plain way, without a
    // visitor, even if a visiting load came before.
    const std::string name = FFileStream->FileName();
    UnloadFile();
    return LoadFile(name);
  });
}

HRESULT TQuickTimeParser::Report(std::int32_t module, std::int32_t reportType, std::int32_t validationID,
                                 std::string_view message) const {
  return SendReport(FReportFunction, module, reportType, validationID, message);
}

HRESULT TQuickTimeParser::LoadFile(const std::string& fileName) { return LoadFileWith(fileName, nullptr); }

HRESULT TQuickTimeParser::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name) {
  // The watch is declared outside the guarded call so that LoadResult can still ask it about
  // failed allocations once the load has returned.
  TAllocationWatch watch;
  return LoadResult(Guarded("TQuickTimeParser.LoadFile", E_FAIL, [&] {
                      Reset();
                      FLoadingCaceled = false;
                      return LoadSource(std::make_unique<TMemoryStream>(std::move(bytes), std::move(name)));
                    }),
                    watch);
}

// Settles the final result of a load: when the watch saw a failed allocation, even S_OK becomes
// E_OUTOFMEMORY.
HRESULT TQuickTimeParser::LoadResult(HRESULT result, const TAllocationWatch& watch) {
  // A table cut short for want of memory must not pass for the file's.
  if (!watch.Failed()) return result;
  // The more exact text that WalkTopLevel writes for a large atom is kept; otherwise the box noted
  // by the watch is named, or just "the file" when there is none.
  if (FLoadFailure.empty())
    FLoadFailure = "out of memory reading " + (watch.Box().empty() ? std::string("the file") : watch.Box());
  return E_OUTOFMEMORY;
}

HRESULT TQuickTimeParser::LoadSource(std::unique_ptr<TByteSource> source) {
  FFileStream = std::move(source);
  // The root holds the budget that every record of the file draws on.
  FMainAtom = std::make_unique<TQTRootAtom>(FFileStream->Size());
  // The root never loads; it holds the pair of callbacks its atoms share.
  FMainAtom->SetReportFunction(FReportFunction);
  FMainAtom->SetProgressFunction(FProgressMessageFunction);
  // On failure the atoms read so far stay in the tree until the next Reset, but no movie facts are
  // reported and no fragments bound.
  if (!WalkTopLevel()) return E_FAIL;
  if (FMovieAtom != nullptr) ReportMovieFacts();
  if (FIsFragmented) {
    // A moof or mfra outweighs the brand: such a file does not count as QuickTime even if its ftyp
    // names 'qt  '. Binding waits until the walk is over because the movie atom may come after a
    // fragment.
    FIsQuickTime = false;
    // A visiting walk bound each fragment as it handed it on.
    if (FVisiting == nullptr) BindFragments();
  }
  return S_OK;
}

namespace {

// One top-level header at position: false ends the walk, after report(id,
// text) says why.
struct TTopLevelHeader {
  // Box holds the header as stored. AtomSize is the length the walk steps by, which differs from
  // the stored size when that is 0.
  TBoxHeader Box;
  std::int64_t AtomSize = 0;
  std::int64_t ExtendedSize = 0;
  bool ToEndOfFile = false;
};

// Serves both the scan in LastMovieOffset and the real walk, so the two agree on where each box
// starts and where the file ends.
template <typename Report>
bool ReadTopLevelHeader(TReadAhead& ahead, std::int64_t position, std::int64_t fileSize, Report&& report,
                        TTopLevelHeader& h) {
  // No byte at all ends the walk normally.
  const std::span<const std::uint8_t> head = ahead.View(position, 16);
  // Sixteen bytes cover the 32-bit size, the type and the 64-bit size. Fewer arrive near the end
  // of the file, and ReadBoxHeader then tells which field is cut off.
  const auto got = static_cast<std::int64_t>(head.size());
  if (got == 0) return false;
  // The place where the bytes ran out, for the reports below: 5 bytes left at position 100 give
  // 105, shown as 0x00000069.
  const std::int64_t streamPos = position + got;
  const TBoxHeaderRead read = ReadBoxHeader(head, h.Box);
  if (read == TBoxHeaderRead::NoSizeField || read == TBoxHeaderRead::NoType) {
    // A partial size field or type.
    report(QT_ATOM_TYPE_READ_ON_END_OF_FILE_CHECK, fmt::format("Cannot read atom/box type from file. End of file reached at 0x{:08X} .", streamPos));
    return false;
  }
  if (read == TBoxHeaderRead::NoLargeSize) {
    report(QT_ATOM_COMPLETENESS_ON_END_OF_FILE_CHECK, fmt::format("Incomplete atom/box. End of file reached at 0x{:08X} .", streamPos));
    return false;
  }
  h.AtomSize = h.Box.Size();
  h.ExtendedSize = h.Box.ExtendedSize;
  h.ToEndOfFile = false;
  // A size field of 1 means that the real size is in the 64-bit field after the type. The walk
  // advances by this size, so a zero or negative one would hold it in place or send it backwards.
  if (h.Box.SizeField == 1) {
    // A negative 64-bit size ends the walk as a zero one does, keeping what was read.
    if (h.AtomSize <= 0) {
      report(QT_ATOM_WITH_ZERO_LENGTH_CHECK, fmt::format("Atom/Box with zero length found at 0x{:08X} .", position + h.Box.HeaderSize));
      return false;
    }
  } else if (h.Box.SizeField == 0) {
    // The last box may extend to the end of the file.
    h.AtomSize = fileSize - position;
    h.ExtendedSize = h.AtomSize;
    h.ToEndOfFile = true;
  }
  return true;
}

// A known top-level atom that the walk reads: at least its header, and
// within the file.
bool ReadsWhole(const TTopLevelHeader& h, std::int64_t position, std::int64_t fileSize) {
  // The size is compared with the bytes left instead of adding it to position, since a huge 64-bit
  // size could overflow the sum.
  return FindChildRow(kTopLevelAtoms, h.Box.Type) != nullptr && h.AtomSize >= h.Box.HeaderSize &&
         h.AtomSize <= fileSize - position;
}

// Where the walk will read the file's last top-level moov, or -1: the same
// steps as the walk, headers only.
std::int64_t LastMovieOffset(const TByteSource& file) {
  const std::int64_t fileSize = file.Size();
  TReadAhead ahead(file);
  std::int64_t position = 0;
  std::int64_t last = -1;
  TTopLevelHeader h;
  // The reporter does nothing here: the walk meets the same headers afterwards and reports them,
  // so each message appears once.
  while (ReadTopLevelHeader(ahead, position, fileSize, [](std::int32_t, const std::string&) {}, h)) {
    // A later moov replaces an earlier one, just as FMovieAtom is overwritten in the walk.
    if (h.Box.Type == fourcc("moov") && ReadsWhole(h, position, fileSize)) last = position;
    // A known atom running past the end ends the walk.
    if (h.ToEndOfFile || h.AtomSize >= fileSize - position) break;
    position += h.AtomSize;
  }
  return last;
}

}  // namespace

// The state of a walk that hands its atoms on.
struct TQuickTimeParser::TVisiting {
  const TTopLevelVisitor* Visit = nullptr;
  // With -1 every position passes the test in WalkTopLevel, so in a file without a readable movie
  // atom each atom is handed on as soon as it is read.
  std::int64_t LastMovieOffset = -1;
  // Made at the first moof and used for all later ones, so that what the fragments draw from it is
  // counted across the whole file.
  std::unique_ptr<TFragmentBinding> Binding;
  // Set once the kept movie atom has been visited; it stays in the root and would otherwise be
  // visited again on each call of HandOnAtoms.
  bool MovieHandedOn = false;
};

HRESULT TQuickTimeParser::LoadFileVisiting(const std::string& fileName, const TTopLevelVisitor& visit) {
  TVisiting visiting;
  visiting.Visit = &visit;
  return LoadFileWith(fileName, &visiting);
}

HRESULT TQuickTimeParser::LoadFileWith(const std::string& fileName, TVisiting* visiting) {
  TAllocationWatch watch;
  const HRESULT hr = Guarded("TQuickTimeParser.LoadFile", E_FAIL, [&] {
    // Clearing comes before the file is even looked for, so a name that does not exist still
    // leaves the parser empty.
    Reset();
    FLoadingCaceled = false;
    if (!FileExists(fileName)) return E_FAIL;
    auto file = std::make_unique<TFileStream>();
    if (!file->Open(fileName)) return E_FAIL;
    if (visiting != nullptr) {
      // Costs an extra pass over the top-level headers, but without it the walk could not know
      // whether a moov still to come will replace the current one.
      visiting->LastMovieOffset = LastMovieOffset(*file);
      FVisiting = visiting;
    }
    return LoadSource(std::move(file));
  });
  // The struct lives on the stack of LoadFileVisiting, so the pointer is dropped whatever the
  // outcome of the load.
  FVisiting = nullptr;
  return LoadResult(hr, watch);
}

// Visits the root's children in file order, then frees all but the movie atom. Atoms ahead of the
// last moov wait in the root: with ftyp, moof, moov, moof, the first call comes after the moov and
// passes on three atoms, the next call only the second moof.
void TQuickTimeParser::HandOnAtoms() {
  TVisiting& v = *FVisiting;
  // Without a movie the index is -1, which matches no child, so every atom is visited and then
  // freed.
  const int movieIndex = FMovieAtom != nullptr ? FMovieAtom->GetAtomIndex() : -1;
  for (int i = 0; i < FMainAtom->ChildCount(); ++i) {
    TQTBaseAtom* atom = FMainAtom->ChildAtom(i);
    // The movie atom stays, and was handed on when it was read.
    if (i == movieIndex && v.MovieHandedOn) continue;
    // Binding comes before the visit, so the visitor receives a fragment already tied to the
    // movie's tracks.
    if (auto* moof = dynamic_cast<TMP4moofBox*>(atom)) {
      if (v.Binding == nullptr) v.Binding = MakeFragmentBinding();
      moof->SetMOOVAtom(*v.Binding);
    }
    (*v.Visit)(*atom);
    if (i == movieIndex) v.MovieHandedOn = true;
  }
  // Only the movie atom is kept.
  std::unique_ptr<TQTBaseAtom> movie = movieIndex >= 0 ? FMainAtom->ExtractChildAtom(movieIndex) : nullptr;
  // The movie atom was taken out first so that it survives the clearing: FMovieAtom, later
  // fragments and ReportMovieFacts still use it. It goes back as the only child.
  FMainAtom->ClearChildAtoms();
  if (movie != nullptr) FMainAtom->AddChildAtom(std::move(movie));
}

// Returns false only for a failed allocation or a cancelled load. A malformed or cut-off file ends
// the loop instead and returns true, with the atoms read up to that point kept.
bool TQuickTimeParser::WalkTopLevel() {
  const TByteSource& file = *FFileStream;
  const std::int64_t fileSize = file.Size();
  TReadAhead ahead(file);
  std::int64_t position = 0;
  std::int64_t previousSize = 0;
  // Set by the first moof or mfra; from then on mdat atoms are no longer reported, as a fragmented
  // file may hold a great many.
  bool metFragment = false;
  // Counts every top-level atom, also those handed on and freed.
  int index = -1;
  const auto report = [&](std::int32_t id, const std::string& text) { Report(MODULE_QUICKTIME, REPORT_ERROR, id, text); };
  TTopLevelHeader h;
  while (true) {
    position += previousSize;
    if (!ReadTopLevelHeader(ahead, position, fileSize, report, h)) break;
    const std::uint32_t type = h.Box.Type;
    const std::int64_t headerSize = h.Box.HeaderSize;
    const std::int64_t atomSize = h.AtomSize;
    const bool toEndOfFile = h.ToEndOfFile;

    std::unique_ptr<TQTBaseAtom> atom;
    const TChildRow* row = FindChildRow(kTopLevelAtoms, type);
    // A known atom smaller than its own header is stepped over unread.
    const bool known = row != nullptr && atomSize >= headerSize;
    if (known) {
      // The atom that runs past the end is not added; those before it stay.
      if (atomSize > fileSize - position) {
        Report(MODULE_QUICKTIME, REPORT_ERROR, QT_ATOM_COMPLETENESS_ON_END_OF_FILE_CHECK,
               fmt::format("Incomplete atom/box. End of file reached at 0x{:08X} .", fileSize));
        break;
      }
      // A small atom is read from the read-ahead block, a larger one on its own.
      std::span<const std::uint8_t> bytes = ahead.View(position, atomSize);
      // Declared outside the branch because bytes may refer to it until the atom has loaded. It is
      // freed at the end of each round, so only one large atom is buffered at a time.
      std::vector<std::uint8_t> buffer;
      if (static_cast<std::int64_t>(bytes.size()) < atomSize) {
        try {
          buffer.resize(static_cast<std::size_t>(atomSize));
        } catch (const std::bad_alloc&) {
          // Caught here, where type, place and size of the atom are known, for a better message
          // than LoadResult could give.
          FLoadFailure = fmt::format("out of memory: the {} atom/box at 0x{:016X} takes {} bytes",
                                     FourCCToString(type), position, atomSize);
          NoteAllocationFailure();
          return false;
        }
        const std::int64_t read = file.ReadAt(position, buffer.data(), atomSize);
        if (read < atomSize) {
          // The end is reported as the position plus the bytes that did arrive; a negative result
          // counts as none.
          Report(MODULE_QUICKTIME, REPORT_ERROR, QT_ATOM_COMPLETENESS_ON_END_OF_FILE_CHECK, fmt::format("Incomplete atom/box. End of file reached at 0x{:08X} .",
                                         position + (read > 0 ? read : 0)));
          break;
        }
        bytes = buffer;
      }
      atom = row->Create(FMainAtom.get(), 0);
      // Offset and callbacks are set before loading, so that they are in place for anything the
      // atom reports while it parses.
      atom->SetAtomOffset(position);
      atom->TakeCallbacksOf(*FMainAtom);
      // The result is not looked at: an atom that rejects its content stays in the tree, and the
      // walk goes on to the next one. Only an allocation failure, checked next, stops it.
      atom->LoadFromMemory(bytes.data(), atomSize);
      if (TAllocationWatch::CurrentFailed()) {
        // The path is noted now, since the atom is not yet in the tree and is freed on return. A
        // box noted earlier, nearer to the failure, is kept.
        if (TAllocationWatch::FailedWithoutBox()) TAllocationWatch::NoteBox(atom->GetAtomPathString());
        return false;
      }
      if (toEndOfFile) {
        // Keeps the stored size of 0 visible on the atom, with the real length in the extended
        // size.
        atom->SetAtomSize(0);
        atom->SetAtomExtendedSize(atomSize);
      }
    } else {
      // One running to the end of the file keeps that size as its extended size.
      TBoxHeader header = h.Box;
      header.ExtendedSize = h.ExtendedSize;
      atom = detail::MakeHeaderOnlyAtom(*FMainAtom, header, position);
    }
    // The root takes ownership; the returned pointer is used from here on because atom is now
    // empty.
    TQTBaseAtom* added = FMainAtom->AddChildAtom(std::move(atom));
    ++index;

    if (known) {
      if (type == fourcc("ftyp") || type == fourcc("styp")) {
        // The flag is only ever raised in the walk, so one ftyp or styp with the brand is enough.
        if (HasQuickTimeBrand(*added)) FIsQuickTime = true;
      } else if (type == fourcc("moov")) {
        // The last moov read wins. An earlier one stays an ordinary child and, in a visiting load,
        // is handed on and freed like the rest.
        FMovieAtom = added;
        Report(MODULE_QUICKTIME, REPORT_INFO, QT_MOOV_ORDER_INDEX_INFO,
               fmt::format("QT/MP4 moov atom/box order index = {}", index));
      } else if (type == fourcc("moof") || type == fourcc("mfra")) {
        FIsFragmented = true;
        metFragment = true;
      }
    } else if (type == fourcc("mdat") && !metFragment && row == nullptr) {
      // Together with the moov index this shows which comes first: ftyp, moov, mdat give moov 1
      // and mdat 2.
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MDAT_ORDER_INDEX_INFO,
             fmt::format("QT/MP4 mdat atom/box order index = {}", index));
    }

    // Handed on once the file's last movie atom has been read.
    if (FVisiting != nullptr && position >= FVisiting->LastMovieOffset) HandOnAtoms();

    // Asked once per atom, after it has been added. LoadSource turns the false into E_FAIL, and
    // FLoadingCaceled tells a cancelled load from a failed one.
    if (IsProcessingCanceled()) {
      FLoadingCaceled = true;
      AddMessageToProcessingForm("Canceled...");
      return false;
    }
    // An atom reaching the end of the file is the last one.
    if (toEndOfFile || atomSize >= fileSize - position) break;
    previousSize = atomSize;
  }
  // A walk that stopped before it came to the movie atom hands on what it read.
  if (FVisiting != nullptr) HandOnAtoms();
  return true;
}

// Goes through the movie's children in file order, so the reports follow the order of mvhd and
// trak in the file. It also sets FDuration.
void TQuickTimeParser::ReportMovieFacts() {
  int trackNumber = 0;
  for (const auto& child : FMovieAtom->ChildAtoms()) {
    if (const auto* mvhd = dynamic_cast<const TQTmvhdAtom*>(child.get())) {
      const TQTMovieHeader& h = mvhd->QTMovieHeader();
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_VERSION_INFO,
             fmt::format("QT/MP4 moov mvhd - Version = {}", h.Version));
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_CREATION_TIME_INFO,
             "QT/MP4 moov mvhd - Creation Time = " + MacSecondsToText(static_cast<std::uint64_t>(h.CreationTime)));
      Report(
          MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_MODIFICATION_TIME_INFO,
          "QT/MP4 moov mvhd - Modification Time = " + MacSecondsToText(static_cast<std::uint64_t>(h.ModificationTime)));
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_TIME_SCALE_INFO,
             fmt::format("QT/MP4 moov mvhd - Time Scale = {}", h.TimeScale));
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_DURATION_INFO,
             fmt::format("QT/MP4 moov mvhd - Duration = {}", h.Duration));
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_PREFERRED_RATE_INFO,
             "QT/MP4 moov mvhd - Preferred Rate = " + Fixed16_16ValueToText(h.PreferredRate.Value()));
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_PREFERRED_VOLUME_INFO,
             fmt::format("QT/MP4 moov mvhd - Preferred Volume = {}", h.PreferredVolume));
      // Derived from the next free track ID, not from the trak atoms present: a NextTrackID of 3
      // gives 2. The 64-bit signed cast makes 0 come out as -1 instead of wrapping round.
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MVHD_TRACKS_COUNT_INFO,
             fmt::format("QT/MP4 moov mvhd - Tracks Count = {}", static_cast<std::int64_t>(h.NextTrackID) - 1));
      // Seconds are duration units divided by units per second: 90000 at a time scale of 600 is
      // 150. A time scale of 0 is skipped to avoid the division, and FDuration keeps its value, 0
      // after Reset.
      if (h.TimeScale != 0) FDuration = static_cast<double>(h.Duration) / h.TimeScale;
      Report(MODULE_QUICKTIME, REPORT_INFO, QT_MEDIA_DURATION_INFO,
             "QT/MP4 Duration = " + SecondsToTimecodeText(FDuration));
    } else if (const auto* trak = dynamic_cast<const TQTtrakAtom*>(child.get())) {
      // Counts from 1 by position in the movie and is not the track ID. It goes up before the mdia
      // check, so a trak without mdia still uses up its number.
      ++trackNumber;
      const auto* mdia = trak->FindChild<TQTmdiaAtom>(fourcc("mdia"));
      if (mdia == nullptr) continue;
      if (const auto* hdlr = mdia->FindChild<TQThdlrAtom>(fourcc("hdlr"))) {
        const std::string subType = FourCCToString(hdlr->QTHandlerReference().ComponentSubType);
        const std::string manufacturer = FourCCToString(hdlr->QTHandlerReference().ComponentManufacturer);
        if (IsNamedCode(subType))
          Report(MODULE_QUICKTIME, REPORT_INFO, QT_HDLR_COMPONENT_SUBTYPE_INFO,
                 fmt::format("QT/MP4 moov mvhd trak {} mdia hdlr - Component Sub Type = '{}'", trackNumber, subType));
        if (IsNamedCode(manufacturer))
          Report(MODULE_QUICKTIME, REPORT_INFO, QT_HDLR_COMPONENT_MANUFACTURER_INFO,
                 fmt::format("QT/MP4 moov mvhd trak {} mdia hdlr - Component Manufacturer = '{}'", trackNumber,
                             manufacturer));
      }
      TQTBaseAtom* minf = nullptr;
      TQTBaseAtom* stbl = nullptr;
      TQTBaseAtom* stsd = nullptr;
      // Each search fills the pointer that the next one starts from; the chain stops at the first
      // missing atom, so a null pointer is never followed.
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
  auto info = [&](std::int32_t id, const std::string& text) {
    Report(MODULE_QUICKTIME, REPORT_INFO, id, prefix + text);
  };
  // The track type decides which descriptor list is reported. Tracks of other types get no
  // description reports.
  switch (stsd->TrackType()) {
    case kTrackTypeVideo: {
      info(QT_STSD_VIDEO_DESCRIPTORS_COUNT_INFO,
           fmt::format("Video Descriptors Count = {}", stsd->VideoDescriptorsCount()));
      int n = 0;
      for (const auto& v : stsd->VideoDescriptors()) {
        ++n;
        info(QT_VIDEO_DESCRIPTOR_DATA_FORMAT_INFO,
             fmt::format("Video Descriptor # {} Data Format = '{}'", n, FourCCToString(v->DataFormat)));
        info(QT_VIDEO_DESCRIPTOR_VENDOR_INFO,
             fmt::format("Video Descriptor # {} Vendor = '{}'", n, FourCCToString(v->Vendor)));
        info(QT_VIDEO_DESCRIPTOR_WIDTH_INFO, fmt::format("Video Descriptor # {} Width = {}", n, v->Width));
        info(QT_VIDEO_DESCRIPTOR_HEIGHT_INFO, fmt::format("Video Descriptor # {} Height = {}", n, v->Height));
      }
      break;
    }
    case kTrackTypeSound: {
      info(QT_STSD_SOUND_DESCRIPTORS_COUNT_INFO,
           fmt::format("Sound Descriptors Count = {}", stsd->SoundDescriptorsCount()));
      int n = 0;
      for (const auto& a : stsd->SoundDescriptors()) {
        ++n;
        info(QT_SOUND_DESCRIPTOR_DATA_FORMAT_INFO,
             fmt::format("Sound Descriptor # {} Data Format = '{}'", n, FourCCToString(a->DataFormat)));
        info(QT_SOUND_DESCRIPTOR_VENDOR_INFO,
             fmt::format("Sound Descriptor # {} Vendor = '{}'", n, FourCCToString(a->Vendor())));
        info(QT_SOUND_DESCRIPTOR_NUMBER_OF_CHANNELS_INFO,
             fmt::format("Sound Descriptor # {} Number Of Channels = {}", n, a->NumberOfChannels()));
        info(QT_SOUND_DESCRIPTOR_SAMPLE_SIZE_INFO,
             fmt::format("Sound Descriptor # {} Sample Size = {}", n, a->SampleSize()));
        info(QT_SOUND_DESCRIPTOR_SAMPLE_RATE_INFO,
             fmt::format("Sound Descriptor # {} Sample Rate = {}", n, a->SampleRate()));
      }
      break;
    }
    case kTrackTypeTimecode: {
      info(QT_STSD_TIMECODE_DESCRIPTORS_COUNT_INFO,
           fmt::format("Timecode Descriptors Count = {}", stsd->TimecodeDescriptorsCount()));
      int n = 0;
      for (const auto& t : stsd->TimecodeDescriptors()) {
        ++n;
        // Here the data format is the record's AtomType, unlike the DataFormat field of video and
        // sound descriptors.
        const auto& r = t->QTTimecodeDescriptorAtom();
        info(QT_TIMECODE_DESCRIPTOR_DATA_FORMAT_INFO,
             fmt::format("Timecode Descriptor # {} Data Format = '{}'", n, FourCCToString(r.AtomType)));
        info(QT_TIMECODE_DESCRIPTOR_TIME_SCALE_INFO,
             fmt::format("Timecode Descriptor # {} Time Scale = {}", n, r.TimeScale));
        info(QT_TIMECODE_DESCRIPTOR_FRAME_DURATION_INFO,
             fmt::format("Timecode Descriptor # {} Frame Duration = {}", n, r.FrameDuration));
        info(QT_TIMECODE_DESCRIPTOR_NUMBER_OF_FRAMES_INFO,
             fmt::format("Timecode Descriptor # {} Number Of Frames = {}", n, r.NumberOfFrames));
      }
      break;
    }
    default: break;
  }
}

// Used by both routes, the visiting walk and BindFragments. FMovieAtom is null here when no moov
// has been read.
std::unique_ptr<TFragmentBinding> TQuickTimeParser::MakeFragmentBinding() {
  // One index of the movie's tracks for all fragments, and one bound on the
  // samples of runs without a sample table for the whole file.
  auto binding = std::make_unique<TFragmentBinding>(FMovieAtom, FFileStream->Size());
  // The cast relies on LoadSource, which creates the root as a TQTRootAtom.
  binding->TablelessLeft = static_cast<TQTRootAtom&>(*FMainAtom).Budget().UnbackedSamplesLeft();
  return binding;
}

// The route for loads without a visitor: all top-level moof atoms are still in the tree and share
// one binding, in file order.
void TQuickTimeParser::BindFragments() {
  if (!FFileStream) return;
  const std::unique_ptr<TFragmentBinding> binding = MakeFragmentBinding();
  for (const auto& child : FMainAtom->ChildAtoms())
    if (auto* moof = dynamic_cast<TMP4moofBox*>(child.get())) moof->SetMOOVAtom(*binding);
}

}  // namespace tessaly
