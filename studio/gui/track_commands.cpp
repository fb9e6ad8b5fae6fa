// Disable Selected Track, Enable Selected Atom/Box As Track, Demultiplex and
// Remultiplex (all tracks or the selected one), the moov/mdat placements and
// the selected track's frame graph.
#include <fmt/format.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atoms/fourcc.h"
#include "atoms/movie_structure.h"
#include "atoms/processing.h"
#include "platform/debug_log.h"
#include "platform/file_stream.h"
#include "platform/output_file.h"
#include "studio/file_tools/atom_files.h"
#include "studio/file_tools/demultiplexer.h"
#include "studio/file_tools/output_names.h"
#include "studio/file_tools/track_edit.h"
#include "studio/frame_graph.h"
#include "studio/gui/atom_tree_model.h"
#include "studio/gui/atom_tree_view.h"
#include "studio/gui/command_families.h"
#include "studio/gui/command_host.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/frame_graph_window.h"
#include "studio/gui/hex_view.h"
#include "studio/gui/prompts.h"
#include "studio/view_files.h"

namespace tessaly {
namespace {

constexpr const char* kNoTrak = "There is no trak selected.";
constexpr const char* kNoFile = "There is no file selected.";
// The normal cursor while it lives, inside the commands' hourglass.
class TNormalCursor {
 public:
  // Qt keeps override cursors on a stack: this pushes the arrow and the destructor pops it, which
  // brings back an hourglass set before. A copy would pop once too often, so copying is deleted.
  TNormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~TNormalCursor() { QApplication::restoreOverrideCursor(); }
  TNormalCursor(const TNormalCursor&) = delete;
  TNormalCursor& operator=(const TNormalCursor&) = delete;
};

// The output-file check with the normal cursor during its question.
bool OutputFileAccepted(TCommandHost& host, const std::string& fileName) {
  TNormalCursor normal;
  return OutputFileCheck(host, fileName);
}

std::string ReasonOr(const std::string& reason, const char* otherwise) { return reason.empty() ? otherwise : reason; }

// The track behind the selected node of a view's tree.
struct TSelectedTrack {
  const TTreeStoreNode* Node = nullptr;      // the selected node
  const TTreeStoreNode* TrakNode = nullptr;  // the first trak node at or above it
  // Stays null unless a trak node was found at or above the selection. It and Trak point into the
  // parser's atoms, so neither may be used after the file is reloaded.
  const TQTmoovAtom* Moov = nullptr;
  TQTtrakAtom* Trak = nullptr;
  // -1 means that no track was matched. Real IDs are 32-bit unsigned, so they all stay positive in
  // this wider type.
  std::int64_t TrackID = -1;
};

// Null both for a parser without a main atom and for a file without a moov; TrakAtOffset accepts
// that null.
const TQTmoovAtom* FirstMovie(const TQuickTimeParser& parser) {
  return parser.MainAtom() != nullptr ? parser.MainAtom()->FindChild<TQTmoovAtom>(fourcc("moov")) : nullptr;
}

// The tree node and the parsed track are matched by file offset. A trak that is not among the
// moov's tracks gives null, even though the tree shows it.
TQTtrakAtom* TrakAtOffset(const TQTmoovAtom* moov, std::int64_t offset) {
  if (moov == nullptr) return nullptr;
  for (int i = 0; i < moov->TracksCount(); ++i) {
    if (moov->GetTrack(i)->AtomOffset() == offset) return moov->GetTrack(i);
  }
  return nullptr;
}

// Filled step by step, and the first step that fails leaves the later members at their defaults.
// Callers see from the first null member how far it got.
TSelectedTrack SelectedTrack(TCommandHost& host, int view) {
  TSelectedTrack s;
  s.Node = SelectedNode(host, view);
  s.TrakNode = AtomNodeAtOrAbove(s.Node, fourcc("trak"));
  if (s.TrakNode == nullptr) return s;
  s.Moov = FirstMovie(*host.Files().View(view).Parser());
  s.Trak = TrakAtOffset(s.Moov, s.TrakNode->Data.Offset);
  if (s.Trak != nullptr) s.TrackID = s.Trak->TrackID();
  return s;
}

// Guards of the selected-track commands: no node stops silently, no trak node
// says so, no track ID writes the handler's debug line.
std::optional<TSelectedTrack> TrackOrStop(TCommandHost& host, int view, const char* handler) {
  TSelectedTrack s = SelectedTrack(host, view);
  if (s.Node == nullptr) return std::nullopt;
  if (s.TrakNode == nullptr) {
    host.Prompts().Error(kNoTrak);
    return std::nullopt;
  }
  // Reached when there is no moov, or when none of its tracks starts at the node's offset. Past
  // this guard the ID can be cast to 32 bits unsigned.
  if (s.TrackID < 0) {
    DebugLog(fmt::format("Error in TForm1.{} - Track ID not found.", handler));
    return std::nullopt;
  }
  return s;
}

// The view and track of a selected-track command, after the view's guards.
struct TTrackCommand {
  int View = -1;
  TSelectedTrack Track;
};

// The view comes first, because the selection and the parser are both looked up through it. The
// guards have shown their own messages, so callers just return on an empty result.
std::optional<TTrackCommand> TrackCommandOrStop(TCommandHost& host, const char* handler) {
  const int view = TreeViewOrError(host, kNoTrak);
  if (view < 0 || !FileGuard(host, view)) return std::nullopt;
  const auto track = TrackOrStop(host, view, handler);
  if (!track) return std::nullopt;
  return TTrackCommand{view, *track};
}

// The tool's reason names what it wrote before a failure part-way.
bool PartlyWritten(const TFileToolResult& result) { return result.Reason.find("already written") != std::string::npos; }

void ShowNotes(TCommandHost& host, const TFileToolResult& result) {
  if (result.Notes.empty()) return;
  std::string text;
  // The separator goes before every note but the first, so two notes give two lines without a
  // trailing break.
  for (const std::string& note : result.Notes) text += (text.empty() ? "" : "\r\n") + note;
  host.Prompts().Plain(text);
}

// The selected track's frame graph in the graph window.
void FillFrameGraph(TCommandHost& host, int view, const TQTtrakAtom& trak) {
  TFrameGraphWindow* graph = host.FrameGraph();
  if (graph == nullptr) return;
  graph->ClearForm();
  TTrackFrames frames = FrameRecordsOfTrack(trak);
  // Counted before the frames are moved into the graph, because the vector's size means nothing
  // afterwards.
  const auto shown = static_cast<std::int64_t>(frames.Frames.size());
  graph->SetFrameDiagramForm(std::move(frames.Frames), true, nullptr, 0,
                             fmt::format("Stream Frame Graph [Track ID :{} / Track Name : {} ]", trak.TrackID(),
                                         trak.GetTrackTypeName()),
                             "Frame #");
  // Remembers the view and the track's offset instead of a pointer, so AfterInPlaceEdit can look
  // the track up again in a newly parsed file.
  graph->SetSource({view, trak.AtomOffset()});
  std::string note = FramesShownNote(shown, frames.TrackSamples);
  if (host.Files().View(view).ChangedOnDisk())
    note += (note.empty() ? "" : " ") + std::string("The file has changed on disk since it was loaded.");
  graph->SetNote(note);
  graph->ShowForm();
  graph->RefreshForm();
}

// After an in-place edit of a view's file: the reload offer. Reloaded, the
// frame graph shows its track again from the new file (when it is still a
// track); declined, the view is marked as changed on disk (by the offer) and
// the graph says so. Another view of the same file is stale either way.
void AfterInPlaceEdit(TCommandHost& host, int view) {
  // Copied before the offer, since a reload clears the graph and its source with it. The graph may
  // belong to another view than the edited one, so source.View is used from here on.
  const TFrameGraphSource source = host.FrameGraph() != nullptr ? host.FrameGraph()->Source() : TFrameGraphSource{};
  if (ReloadOffer(host, view)) {
    // Unloading cleared the graph.
    if (source.View >= 0 && host.Files().View(source.View).IsLoaded()) {
      // Looks the track up at its old offset in the new parse. If no track starts there any more,
      // the graph stays empty.
      if (const TQTtrakAtom* trak = TrakAtOffset(FirstMovie(*host.Files().View(source.View).Parser()), source.TrakOffset))
        FillFrameGraph(host, source.View, *trak);
    }
    return;
  }
  // The reload offer has marked the views of the file.
  if (host.FrameGraph() != nullptr && source.View >= 0 && host.Files().View(source.View).ChangedOnDisk())
    host.FrameGraph()->SetNote("The file has changed on disk since it was loaded: reload it to see the graph again.");
}

// Any answer but Yes counts as a refusal, including a dismissed question.
bool Confirmed(TCommandHost& host, const std::string& question) {
  return host.Prompts().Confirm(question, TPromptButtons::YesNo) == TPromptAnswer::Yes;
}

// Runs an in-place edit of the view's file under the hourglass, then shows its
// failure or notes and offers the reload (also after a failure part-way).
template <class Edit>
void RunInPlaceEdit(TCommandHost& host, int view, const std::string& failure, Edit edit) {
  // The edit gets a pointer to this result and returns whether it succeeded; reason and notes come
  // back through the result. The inner block ends before any message, so the prompts appear
  // without the hourglass.
  TFileToolResult result;
  bool done = false;
  {
    TWaitCursor wait;
    done = edit(&result);
  }
  if (!done) {
    host.Prompts().Error(fmt::format("{}: {}.", failure, ReasonOr(result.Reason, "the file could not be changed")));
    // A failure before the first write leaves the file as it was loaded, so a reload is offered
    // only when the reason says that something was already written.
    if (PartlyWritten(result)) AfterInPlaceEdit(host, view);
    return;
  }
  ShowNotes(host, result);
  AfterInPlaceEdit(host, view);
}

void DisableTrack1Click(TCommandHost& host) {
  const auto command = TrackCommandOrStop(host, "DisableTrack1Click");
  // The edit works from what was parsed at loading, so a file that has changed on disk since then
  // is turned away before the question is asked.
  if (!command || !UnchangedOnDiskGuard(host, command->View)) return;
  const int view = command->View;
  const TSelectedTrack* track = &command->Track;
  if (!Confirmed(host, fmt::format("Do you want to disable the track with TrackID {} ? This action will "
                                   "permanently change the file content.",
                                   track->TrackID))) {
    return;
  }
  // The lambda captures by reference and runs inside this call, while command and the track it
  // holds are still alive.
  RunInPlaceEdit(host, view, fmt::format("Cannot disable the track with TrackID {}", track->TrackID),
                 [&](TFileToolResult* result) {
                   return DisableQTTrack(host.Files().View(view).Parser(), static_cast<std::uint32_t>(track->TrackID),
                                         result);
                 });
}

void EnableSelectedAtomAsTrack1Click(TCommandHost& host) {
  const int view = TreeViewOrError(host, "There is no atom/box selected.");
  if (view < 0 || !FileGuard(host, view)) return;
  // The node is taken as selected, without the search upwards for a trak that the other track
  // commands do: this command is for an atom of whatever type that is to become a track.
  const TTreeStoreNode* node = SelectedNode(host, view);
  if (node == nullptr) {
    host.Prompts().Error(kNoTrak);
    return;
  }
  if (!UnchangedOnDiskGuard(host, view)) return;
  if (!Confirmed(host,
                 "Do you want to enable the selected atom/box as track? This action will permanently change the file "
                 "content.")) {
    return;
  }
  // A node without data has no atom or offset to hand to the edit.
  if (!node->HasData) return;
  RunInPlaceEdit(host, view, "Cannot enable the selected atom/box as track", [&](TFileToolResult* result) {
    return EnableQTTrack(host.Files().View(view).Parser(), node->Data.Atom, node->Data.Offset, result);
  });
}

// The demultiplexer's output: one file per track through the safe output file.
class TDemultiplexDestination {
 public:
  // Borrowed. DemultiplexInto sets it for the length of one run and clears it afterwards; data
  // that comes in while it is null is refused with E_FAIL.
  TSafeOutputFile* FDestinationStream = nullptr;

  // Called by the demultiplexer for each piece of data. One track is selected per run and has the
  // file to itself, so the track ID is not needed to choose where the data goes. A failed write is
  // reported back as E_FAIL.
  HRESULT QTReceiveDataFunction(void* Owner, const void* Data, std::uint32_t Size, std::uint32_t TrackID) {
    static_cast<void>(Owner);
    static_cast<void>(TrackID);
    return GuardedLine("Error in TForm1.QTReceiveDataFunction call...", E_FAIL, [&] {
      return FDestinationStream != nullptr && FDestinationStream->Write(Data, Size) ? S_OK : E_FAIL;
    });
  }
};

enum class TRunOutcome { Written, Failed, Canceled };

// Runs the selected track of the demultiplexer into fileName.
TRunOutcome DemultiplexInto(TCommandHost& host, TQTDemultiplexer& demultiplexer, TDemultiplexDestination& destination,
                            const std::string& fileName, std::string& reason) {
  TSafeOutputFile output;
  const TProtectedFiles loaded = host.Files().ProtectedFiles();
  // The files loaded in the views are passed along as protected, so the output cannot be opened
  // over one of them.
  if (!output.Open(fileName, &loaded)) {
    reason = fmt::format("cannot write {}: {}", fileName, output.Error());
    return TRunOutcome::Failed;
  }
  // Points at a local variable, so it has to be cleared before this function returns.
  destination.FDestinationStream = &output;
  const HRESULT hr = demultiplexer.Demultiplex(nullptr);
  destination.FDestinationStream = nullptr;
  // Asked before the result code, so that a canceled run is never reported as a failure, whatever
  // code it returned.
  if (demultiplexer.WasCanceled()) {
    output.Abort();
    return TRunOutcome::Canceled;
  }
  // Commit comes last in the condition and runs only when reading and writing both succeeded, so a
  // partial track never becomes the finished file.
  if (Failed(hr) || output.Failed() || !output.Commit()) {
    // A failed write also makes the callback return E_FAIL and so can fail the run itself. Asking
    // the output first names the write as the cause and not the track.
    reason = output.Failed() ? fmt::format("writing {} failed: {}", fileName, output.Error())
                             : ReasonOr(demultiplexer.LastError(), "the track could not be read");
    output.Abort();
    return TRunOutcome::Failed;
  }
  return TRunOutcome::Written;
}

// What a run over one or more tracks wrote, what failed and whether it was canceled.
struct TRunTally {
  std::vector<std::string> Written;
  std::vector<std::string> Failures;
  bool Canceled = false;

  // The failure text is passed in for every outcome but kept only for Failed, so callers may build
  // it without looking at the outcome first.
  void Add(TRunOutcome outcome, const std::string& fileName, const std::string& failure) {
    switch (outcome) {
      case TRunOutcome::Written:
        Written.push_back(fileName);
        break;
      case TRunOutcome::Failed:
        Failures.push_back(failure);
        break;
      case TRunOutcome::Canceled:
        Canceled = true;
        break;
    }
  }
};

// A demultiplexer over a view's file whose data goes to the destination.
struct TDemultiplexRun {
  TQTDemultiplexer Demultiplexer;
  TDemultiplexDestination Destination;

  explicit TDemultiplexRun(TQuickTimeParser* parser) {
    Demultiplexer.SetQuickTimeParser(parser);
    // The callback holds the address of this object's Destination. A copied run would still write
    // into the original's, so copying is deleted.
    Demultiplexer.SetReceiveDataFunctionObj(
        TQTReceiveDataFunctionObj::Bind<&TDemultiplexDestination::QTReceiveDataFunction>(&Destination));
  }
  TDemultiplexRun(const TDemultiplexRun&) = delete;
  TDemultiplexRun& operator=(const TDemultiplexRun&) = delete;

  // The selected track into fileName; number names the track in the failure.
  void Into(TCommandHost& host, const std::string& fileName, std::int64_t number, TRunTally& tally) {
    // Filled only when the run fails. For the other outcomes the message built from it is dropped
    // by Add.
    std::string reason;
    const TRunOutcome outcome = DemultiplexInto(host, Demultiplexer, Destination, fileName, reason);
    tally.Add(outcome, fileName, fmt::format("Demultiplexing track #{} failed: {}.", number, reason));
  }
};

// Goes through the tracks by index until canceled, giving each its index, ID
// and data format. A track that cannot be selected is skipped, never written
// with another's data.
template <class Run>
void ForEachTrack(TQTDemultiplexer& demultiplexer, const char* verb, TRunTally& tally, Run run) {
  // Stays 0 when the count is not filled in, and then the loop does not run.
  std::uint32_t count = 0;
  demultiplexer.GetTracksCount(count);
  // The index counts from 0 and the messages from 1: index 0 is shown as "track #1". A cancel is
  // set in the tally by run and stops the loop before the next track.
  for (std::uint32_t index = 0; index < count && !tally.Canceled; ++index) {
    AddMessageToProcessingForm(fmt::format("{} track #{}...", verb, index + 1));
    if (demultiplexer.SetTrackIndexToDemultiplex(index) != S_OK) {
      tally.Failures.push_back(fmt::format("Track #{} skipped: {}.", index + 1,
                                           ReasonOr(demultiplexer.LastError(), "the track cannot be selected")));
      continue;
    }
    // Format and ID are those of the selected track, so they can be asked for only after the
    // selection above has succeeded.
    std::uint32_t format = 0;
    std::uint32_t id = 0;
    demultiplexer.GetSelectedTrackDataFormatCode(format);
    demultiplexer.GetSelectedTrackID(id);
    run(index, id, format);
  }
}

// The base name of a run's outputs, asked before the run starts.
std::optional<std::string> RunBaseName(TCommandHost& host) {
  const auto base = host.Prompts().SaveFileName({});
  if (!base) return std::nullopt;
  // Handles the events left by the closed dialog before the long work starts.
  QApplication::processEvents();
  return base->FileName;
}

// Remultiplexes track id of the view's file into fileName; number names the
// track in the failure.
void RemultiplexInto(TCommandHost& host, TViewFile& file, std::uint32_t id, const std::string& fileName,
                     std::int64_t number, TRunTally& tally) {
  TFileToolResult result;
  const TProtectedFiles loaded = host.Files().ProtectedFiles();
  // A false result can be a cancel as well as a failure. The cancel goes into the flag and not
  // into the failures, which also stops ForEachTrack.
  if (QTRemuxSingleTrack(file.Parser(), id, fileName, &loaded, &result)) {
    tally.Written.push_back(fileName);
  } else if (result.Canceled) {
    tally.Canceled = true;
  } else {
    tally.Failures.push_back(fmt::format("Remultiplexing track #{} failed: {}.", number,
                                         ReasonOr(result.Reason, "the file could not be written")));
  }
}

// The closing message of a run over one or more tracks.
void ReportRun(TCommandHost& host, const TRunTally& tally) {
  std::string writtenList;
  for (const std::string& name : tally.Written) writtenList += "\r\n" + name;
  // A cancel comes before everything else: the message then lists the files finished earlier, and
  // failures are left out.
  if (tally.Canceled) {
    host.Prompts().Plain(tally.Written.empty() ? "Canceled..." : "Canceled...\r\nWritten before:" + writtenList);
    return;
  }
  if (tally.Failures.empty()) {
    host.Prompts().Plain("Done");
    return;
  }
  std::string text;
  for (const std::string& f : tally.Failures) text += (text.empty() ? "" : "\r\n") + f;
  // With one failed and one written track the message has the failure first, then "Written:" and
  // the file name on lines of their own.
  if (!tally.Written.empty()) text += "\r\nWritten:" + writtenList;
  host.Prompts().Error(text);
}

void DemultiplexTracks1Click(TCommandHost& host) {
  const int view = TreeViewOrError(host, kNoFile);
  if (view < 0 || !FileGuard(host, view)) return;
  const auto base = RunBaseName(host);
  if (!base) return;
  TRunTally tally;
  {
    TWaitCursor wait;
    TProgressScope progress;
    TDemultiplexRun run(host.Files().View(view).Parser());
    ForEachTrack(run.Demultiplexer, "Demultiplexing", tally,
                 [&](std::uint32_t index, std::uint32_t id, std::uint32_t format) {
                   // Each track gets its own file name, made from the base name, its ID and its
                   // data format. Declining one file skips that track and goes on with the next.
                   const std::string fileName = DemultiplexOutputName(*base, id, format);
                   if (OutputFileAccepted(host, fileName)) run.Into(host, fileName, index + 1, tally);
                 });
  }
  ReportRun(host, tally);
}

void DemultiplexSelectedTrack1Click(TCommandHost& host) {
  const auto command = TrackCommandOrStop(host, "DemultiplexSelectedTrack1Click");
  if (!command) return;
  const int view = command->View;
  const TSelectedTrack* track = &command->Track;
  const auto base = RunBaseName(host);
  if (!base) return;
  TRunTally tally;
  {
    TWaitCursor wait;
    TProgressScope progress;
    TDemultiplexRun run(host.Files().View(view).Parser());
    AddMessageToProcessingForm(fmt::format("Demultiplexing track #{}...", track->TrackID));
    const auto id = static_cast<std::uint32_t>(track->TrackID);
    std::uint32_t format = 0;
    // The track is chosen by ID here and not by index, so the messages carry the ID: track ID 7 is
    // "#7" even when it is the second track in the file.
    if (run.Demultiplexer.SetTrackIDToDemultiplex(id) != S_OK) {
      tally.Failures.push_back(fmt::format("Cannot demultiplex track #{}: {}.", id,
                                           ReasonOr(run.Demultiplexer.LastError(), "the track cannot be selected")));
    } else {
      run.Demultiplexer.GetSelectedTrackDataFormatCode(format);
      const std::string fileName = DemultiplexOutputName(*base, id, format);
      // Leaves without a report, as nothing was attempted. The scopes still close the progress
      // window and restore the cursor.
      if (!OutputFileAccepted(host, fileName)) return;
      run.Into(host, fileName, id, tally);
    }
  }
  ReportRun(host, tally);
}

void RemultiplexAllTracks1Click(TCommandHost& host) {
  const int view = TreeViewOrError(host, kNoFile);
  if (view < 0 || !FileGuard(host, view)) return;
  const auto base = RunBaseName(host);
  if (!base) return;
  TViewFile& file = host.Files().View(view);
  TRunTally tally;
  {
    TWaitCursor wait;
    TProgressScope progress;
    // Only to go through the tracks.
    TQTDemultiplexer demultiplexer;
    demultiplexer.SetQuickTimeParser(file.Parser());
    ForEachTrack(demultiplexer, "Remultiplexing", tally,
                 [&](std::uint32_t index, std::uint32_t id, std::uint32_t format) {
                   // The name is also given the source file's name, unlike the demultiplexed
                   // outputs, which are named without it.
                   const std::string fileName = RemultiplexOutputName(*base, id, format, file.FileName());
                   if (OutputFileAccepted(host, fileName)) RemultiplexInto(host, file, id, fileName, index + 1, tally);
                 });
  }
  ReportRun(host, tally);
}

void RemultiplexSelectedTrack1Click(TCommandHost& host) {
  const auto command = TrackCommandOrStop(host, "RemultiplexSelectedTrack1Click");
  if (!command) return;
  const std::int64_t trackID = command->Track.TrackID;
  const auto answer = host.Prompts().SaveFileName({});
  // With a single output the chosen name is used exactly as given, with no ID or format added, so
  // it can be checked before the progress window opens.
  if (!answer || !OutputFileAccepted(host, answer->FileName)) return;
  QApplication::processEvents();
  TRunTally tally;
  {
    TWaitCursor wait;
    TProgressScope progress(fmt::format("Remultiplexing track #{}...", trackID));
    RemultiplexInto(host, host.Files().View(command->View), static_cast<std::uint32_t>(trackID), answer->FileName,
                    trackID, tally);
  }
  ReportRun(host, tally);
}

// Where a copy is written when it must replace an existing file: a new folder
// beside it, so the old file stays until the copy is complete.
class TReplacementFolder {
 public:
  explicit TReplacementFolder(const std::string& target) {
    std::error_code ec;
    // Resolves symbolic links, so that the file behind a link is replaced and not the link itself.
    // If that fails, the name is used as given.
    FTarget = std::filesystem::weakly_canonical(target, ec).string();
    if (ec) FTarget = target;
    // The folder lies in the target's own directory because a rename cannot cross file systems.
    // mkdtemp writes the unique letters over the X's in place and therefore needs a buffer it can
    // change; FFolder stays empty if it fails.
    std::string pattern = (std::filesystem::path(FTarget).parent_path() / ".tessaly-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) FFolder = pattern;
  }
  ~TReplacementFolder() {
    if (FFolder.empty()) return;
    // Also deletes a copy left by a failed or canceled run; after a successful Replace only the
    // empty folder remains. The error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
  }
  TReplacementFolder(const TReplacementFolder&) = delete;
  TReplacementFolder& operator=(const TReplacementFolder&) = delete;

  bool Ready() const { return !FFolder.empty(); }
  std::string WorkName() const { return (std::filesystem::path(FFolder) / "copy").string(); }
  // Must be called only when the copy is complete, since the rename puts it in the old file's
  // place in one step. If the rename fails, the old file is still there and reason says why.
  bool Replace(std::string& reason) const {
    std::error_code ec;
    std::filesystem::rename(WorkName(), FTarget, ec);
    if (ec) reason = fmt::format("cannot replace {}: {}", FTarget, ec.message());
    return !ec;
  }

 private:
  std::string FTarget;
  std::string FFolder;
};

void PlaceAtoms(TCommandHost& host, bool moovFirst) {
  const int view = TreeViewOrError(host, kNoFile);
  if (view < 0 || !FileGuard(host, view) || !UnchangedOnDiskGuard(host, view)) return;
  if (!Confirmed(host, "This action will permanently change the file structure. Are you sure you want to continue?")) {
    return;
  }
  const auto answer = host.Prompts().SaveFileName({});
  if (!answer || !OutputFileAccepted(host, answer->FileName)) return;
  const std::string& target = answer->FileName;
  TFileToolResult result;
  // 0 means the copy was written, 1 that the atoms were already in the wanted order, anything else
  // a failure. Starting at -1 makes a folder that could not be created count as a failure too.
  int placed = -1;
  {
    TWaitCursor wait;
    TProgressScope progress("Processing...");
    const TProtectedFiles loaded = host.Files().ProtectedFiles();
    const std::string& source = host.Files().View(view).FileName();
    // Both placements take the same arguments, so one lambda serves the direct write and the write
    // into the replacement folder.
    auto place = [&](const std::string& destination) {
      return moovFirst ? place_moov_atom_infront_of_mdat_atom(source, destination, &loaded, &result)
                       : place_mdat_atom_infront_of_moov_atom(source, destination, &loaded, &result);
    };
    // Nothing can be lost at a name that does not exist yet, so the copy goes straight there. An
    // existing file takes the detour through the folder.
    if (!FileExists(target)) {
      placed = place(target);
    } else {
      TReplacementFolder folder(target);
      if (!folder.Ready()) {
        result.Reason = fmt::format("cannot write beside {}", target);
      } else {
        placed = place(folder.WorkName());
        // Only a finished copy replaces the target. With 1 or a failure the old file stays
        // untouched and the folder is removed when it goes out of scope.
        if (placed == 0 && !folder.Replace(result.Reason)) placed = -1;
      }
    }
    AddMessageToProcessingForm("Done.");
  }
  if (placed == 1) {
    host.Prompts().Plain(moovFirst ? "moov atom/box is already in front of mdat atom/box."
                                   : "mdat atom/box is already in front of moov atom/box.");
  } else if (placed != 0 && result.Canceled) {
    host.Prompts().Plain("Canceled...");
  } else if (placed != 0) {
    host.Prompts().Error(fmt::format("Operation failed.\r\n{}.", ReasonOr(result.Reason, "the copy could not be written")));
  }
}

void StreamFrameGraph2Click(TCommandHost& host) {
  const int view = TreeViewOrError(host, kNoTrak);
  if (view < 0 || !FileGuard(host, view)) return;
  // Uses SelectedTrack directly instead of TrackOrStop, so that a missing moov and an unmatched
  // trak each get their own message to the user and not just a line in the log.
  const TSelectedTrack s = SelectedTrack(host, view);
  if (s.Node == nullptr) return;
  if (s.TrakNode == nullptr) {
    host.Prompts().Error(kNoTrak);
    return;
  }
  if (s.Moov == nullptr) {
    host.Prompts().Error("moov atom/box not found.");
    return;
  }
  if (s.Trak == nullptr) {
    host.Prompts().Error("trak not found.");
    return;
  }
  FillFrameGraph(host, view, *s.Trak);
}

// Every command runs with the window busy: only the progress window's Cancel acts.
void Implement(TCommandHost& host, const char* item, const char* handler, void (*command)(TCommandHost&)) {
  // The command is a plain function pointer, copied into the handler; the host is held by
  // reference and must outlive it. The busy scope covers the whole command, prompts included.
  host.ImplementItem(item, handler, [&host, command] {
    TBusyScope busy(host);
    command(host);
  });
}

}  // namespace

void RegisterTrackCommands(TCommandHost& host) {
  Implement(host, "DisableTrack1", "DisableTrack1Click", DisableTrack1Click);
  Implement(host, "EnableSelectedAtomAsTrack1", "EnableSelectedAtomAsTrack1Click", EnableSelectedAtomAsTrack1Click);
  Implement(host, "DemultiplexAllTracks1", "DemultiplexTracks1Click", DemultiplexTracks1Click);
  Implement(host, "DemultiplexSelectedTrack1", "DemultiplexSelectedTrack1Click", DemultiplexSelectedTrack1Click);
  Implement(host, "RemultiplexAllTracks1", "RemultiplexAllTracks1Click", RemultiplexAllTracks1Click);
  Implement(host, "RemultiplexSelectedTrack1", "RemultiplexSelectedTrack1Click", RemultiplexSelectedTrack1Click);
  // Both placements share PlaceAtoms and differ only in the flag. The lambdas capture nothing,
  // because only then do they convert to the function pointer that Implement takes.
  Implement(host, "PlaceMoovInFront1", "PlacemoovAtomInfrontOfmdatAtom1Click",
            [](TCommandHost& h) { PlaceAtoms(h, true); });
  Implement(host, "PlaceMdatInFront1", "PlacemdatAtomInfrontOfmoovAtom1Click",
            [](TCommandHost& h) { PlaceAtoms(h, false); });
#ifdef TESSALY_FRAME_GRAPH_BUILT
  // The popup item only: the View menu's item of that name shows and hides the window.
  Implement(host, "PopupStreamFrameGraph1", "StreamFrameGraph2Click", StreamFrameGraph2Click);
#endif
}

}  // namespace tessaly
