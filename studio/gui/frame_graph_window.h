#pragma once
// The frame graph window as the main window and the commands see it. The
// window itself is built only when Qt Charts is there; without it
// CreateFrameDiagramForm answers nullptr and the graph commands say so.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "studio/frame_graph.h"

class QWidget;

namespace tessaly {

// The track a graph shows: its view and its trak's offset (-1: none).
struct TFrameGraphSource {
  int View = -1;
  std::int64_t TrakOffset = -1;
};

class TFrameGraphWindow {
 public:
  virtual ~TFrameGraphWindow() = default;
  virtual QWidget* Widget() = 0;
  // The logic behind the window (for tests and the commands' own reads).
  virtual const TFrameGraph& Graph() const = 0;

  // Also forgets the source, the note and the caption's track.
  virtual void ClearForm() = 0;
  virtual bool SetFrameDiagramForm(std::vector<TFrameRecord> frames, bool listReady, TSelectByOffsetFunc selectFunc,
                                   int formType, const std::string& formCaption, const std::string& frameString) = 0;
  // Shows the window with frame 0 selected (also when it is already shown).
  virtual void ShowForm() = 0;
  virtual void RefreshForm() = 0;
  virtual bool SelectFrameIndex(std::int64_t offset) = 0;
  // A line under the details: how much of the track is shown, whether the
  // file changed on disk since; empty hides it.
  virtual void SetNote(const std::string& note) = 0;
  virtual std::string Note() const = 0;
  virtual TFrameGraphSource Source() const = 0;
  virtual void SetSource(const TFrameGraphSource& source) = 0;
};

// Hidden, captioned "Stream Frame Graph", owned by the caller; nullptr when
// the program was built without Qt Charts.
std::unique_ptr<TFrameGraphWindow> CreateFrameDiagramForm(QWidget* owner);

}  // namespace tessaly
