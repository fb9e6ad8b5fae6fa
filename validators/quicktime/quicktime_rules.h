#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "atoms/base_atom.h"
#include "atoms/module_kinds.h"
#include "platform/callbacks.h"
#include "platform/hresult.h"
#include "validators/quicktime/quicktime_settings_table.h"

namespace tessaly {

class TQTmoovAtom;
class TQTtrakAtom;

// The structure rules over a parsed file. They read the atom model only (the
// tracks' chunk lists are built on the way) and send every finding through
// the report function: module 32, stream -1, the check's row type.
class TQuickTimeRules {
 public:
  TQuickTimeRules() = default;
  TQuickTimeRules(const TQuickTimeRules&) = delete;
  TQuickTimeRules& operator=(const TQuickTimeRules&) = delete;

  HRESULT SetReportFunction(TReportFunction ReportFunction);
  // Runs every rule once over the tree under MainAtom. E_FAIL when the moov
  // holds no trak (check 611) or when the walk itself failed.
  HRESULT ValidateMainQTAtom(TQTBaseAtom* MainAtom, bool Fragmented, bool IsQT);

 private:
  // E_FAIL without a report function; else the callback's answer.
  HRESULT Report(std::int32_t Module, std::int32_t ReportType, std::int32_t ValidationID, std::string_view Message);
  // A finding of check ID: the type is the row's (every number a rule sends
  // has a row, which the compiler proves here).
  template <std::int32_t ID>
  HRESULT Check(std::string_view Message) {
    static_assert(HasQuickTimeProbeRow(ID), "check number without a row in the settings table");
    return Report(MODULE_QUICKTIME, QuickTimeProbeCheckType(ID), ID, Message);
  }

  // Movie, track and media.
  HRESULT ValidatemvhdAtom(TQTBaseAtom* Atom);
  HRESULT ValidatetrakAtom(TQTBaseAtom* Atom);
  HRESULT ValidatetkhdAtom(TQTBaseAtom* Atom);
  HRESULT ValidatemdiaAtom(TQTBaseAtom* Atom);
  HRESULT ValidatemdhdAtom(TQTBaseAtom* Atom);
  HRESULT ValidateminfAtom(TQTBaseAtom* Atom);
  void PairMoofAndMdat(TQTBaseAtom& MainAtom, bool MovieHasSamples);

  // Chunks of the movie's tracks.
  HRESULT ValidateChunksOverlap(TQTmoovAtom* Movie);
  HRESULT ValidateChunksInMediaData(TQTmoovAtom* Movie, const TQTBaseAtom& MainAtom);

  // Sample tables.
  HRESULT ValidatestblAtom(TQTBaseAtom* Atom);
  HRESULT ValidatestsdAtom(TQTBaseAtom* Atom);
  HRESULT ValidatesttsAtom(TQTBaseAtom* Atom);
  HRESULT ValidatestssAtom(TQTBaseAtom* Atom);
  HRESULT ValidatestscAtom(TQTBaseAtom* Atom);
  HRESULT ValidatestszAtom(TQTBaseAtom* Atom);
  HRESULT ValidatestcoAtom(TQTBaseAtom* Atom);
  HRESULT Validateco64Atom(TQTBaseAtom* Atom);

  // Movie extends, fragments, random access and segment indexes.
  HRESULT ValidatemvexAtom(TQTBaseAtom* Atom);
  HRESULT ValidatetrexAtom(TQTBaseAtom* Atom);
  HRESULT ValidatemfraAtom(TQTBaseAtom* Atom);
  HRESULT ValidatetfraAtom(TQTBaseAtom* Atom);
  HRESULT ValidatemoofAtom(TQTBaseAtom* Atom);
  HRESULT ValidatetrafAtom(TQTBaseAtom* Atom);
  HRESULT ValidatetrunAtom(TQTBaseAtom* Atom);
  HRESULT ValidatesdtpAtom(TQTBaseAtom* Atom);
  HRESULT ValidatesaizAtom(TQTBaseAtom* Atom);
  HRESULT ValidatesidxAtom(TQTBaseAtom* Atom);

  TReportFunction FReportFunction;
  bool FmdatAtomPresent = false;
  std::int32_t FtrakAtomsCount = 0;
  // Set from the parser, and also for a movie with movie extends (an
  // initialisation segment has no moof yet its tables are empty by design).
  bool FFragmented = false;
  bool FIsQT = false;
  // How many trak children of the validated moov carry each track ID.
  std::unordered_map<std::uint32_t, std::int32_t> FTrackIDCounts;
};

// "Atom/Box path:" and the atom's path, the tail of every finding's message.
std::string AtomBoxPath(const TQTBaseAtom& Atom);

}  // namespace tessaly
