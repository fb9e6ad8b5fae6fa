#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "atoms/base_atom.h"
#include "platform/callbacks.h"
#include "platform/debug_log.h"
#include "platform/file_stream.h"

namespace tessaly {

class TFragmentBinding;

// One parsed QuickTime or ISO base media file: the open file and the tree of
// its atoms under a header-less root.
class TQuickTimeParser {
 public:
  TQuickTimeParser();
  ~TQuickTimeParser();
  TQuickTimeParser(const TQuickTimeParser&) = delete;
  TQuickTimeParser& operator=(const TQuickTimeParser&) = delete;

  HRESULT SetReportFunction(TReportFunction reportFunction);
  // S_OK after a complete walk or one stopped at a reported structure error;
  // E_OUTOFMEMORY when memory ran out anywhere in the load; E_FAIL for a
  // missing file, a cancel or a fault.
  HRESULT LoadFile(const std::string& fileName);
  // The same walk over bytes held in memory.
  HRESULT LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name = "<memory>");
  // LoadFile that hands each top-level atom to visit in file order as soon as
  // it is final (a fragment bound to the file's last movie atom) and frees it
  // then, except the movie atom, which MainAtom() alone keeps: a file of a
  // million fragments is walked in the memory of one. The atoms before the
  // last moov wait for it.
  using TTopLevelVisitor = std::function<void(TQTBaseAtom& atom)>;
  HRESULT LoadFileVisiting(const std::string& fileName, const TTopLevelVisitor& visit);
  HRESULT UnloadFile();
  HRESULT ReloadFile();
  HRESULT Report(std::int32_t module, std::int32_t reportType, std::int32_t validationID,
                 std::string_view message) const;

  TQTBaseAtom* MainAtom() const { return FMainAtom.get(); }
  // The movie atom (the last top-level moov read), or nullptr.
  TQTBaseAtom* MovieAtom() const { return FMovieAtom; }
  double Duration() const { return FDuration; }
  // The open file (or memory buffer); nullptr when nothing is loaded.
  const TByteSource* FileStream() const { return FFileStream.get(); }
  TProgressMessageFunction ProgressMessageFunction() const { return FProgressMessageFunction; }
  void SetProgressMessageFunction(TProgressMessageFunction f) { FProgressMessageFunction = f; }
  bool IsFragmented() const { return FIsFragmented; }
  bool IsQuickTime() const { return FIsQuickTime; }
  bool LoadingCaceled() const { return FLoadingCaceled; }
  // Why the last load failed where it can say ("out of memory reading
  // moov-trak[1]-..."); empty otherwise.
  const std::string& LoadFailure() const { return FLoadFailure; }

 private:
  void Reset();
  HRESULT LoadSource(std::unique_ptr<TByteSource> source);
  // A load's answer once the watch over it has had its say.
  HRESULT LoadResult(HRESULT result, const TAllocationWatch& watch);
  // Walks the top level; false when the load must fail (cancel, no memory).
  bool WalkTopLevel();
  void ReportMovieFacts();
  // Reports 514-529 for one track's sample description atom.
  void ReportSampleDescriptionFacts(int trackNumber, const TQTBaseAtom& stsd);
  // The binding every moof of the file shares.
  std::unique_ptr<TFragmentBinding> MakeFragmentBinding();
  void BindFragments();
  struct TVisiting;
  // LoadFile; with visiting, the walk hands its atoms on.
  HRESULT LoadFileWith(const std::string& fileName, TVisiting* visiting);
  // Binds and hands on every atom the root holds, then keeps only the movie atom.
  void HandOnAtoms();

  std::unique_ptr<TByteSource> FFileStream;
  std::unique_ptr<TQTBaseAtom> FMainAtom;
  TQTBaseAtom* FMovieAtom = nullptr;
  TReportFunction FReportFunction;
  double FDuration = 0;
  TProgressMessageFunction FProgressMessageFunction;
  bool FIsFragmented = false;
  bool FIsQuickTime = false;
  bool FLoadingCaceled = false;
  TVisiting* FVisiting = nullptr;
  std::string FLoadFailure;
};

// The known top-level types and their classes.
std::span<const TChildRow> TopLevelAtomTable();

}  // namespace tessaly
