#pragma once
#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "platform/hresult.h"
#include "studio/gui/hex_format.h"

class QPlainTextEdit;
class QScrollBar;

namespace tessaly {

// A read-only text pane and a scroll bar beside it as a window onto the bytes
// of one source. Reads only the lines it draws. The source is the parser's
// open file and must outlive the view (or be closed first).
class THexView : public QObject {
  Q_OBJECT
 public:
  explicit THexView(QObject* parent = nullptr);
  ~THexView() override;

  HRESULT Init(QPlainTextEdit* richEdit, QScrollBar* scrollBar);
  HRESULT OpenFile(const TByteSource* source);
  HRESULT CloseFile();
  // Draws the lines holding offset; a negative offset redraws where the view stands.
  void RefreshFileData(std::int64_t offset);
  // The file changed under the view (an edit in place): takes its size again
  // and draws the lines shown from its new bytes.
  void Reread();
  HRESULT SetSelection(std::int64_t startOffset, std::int64_t length);
  HRESULT ClearSelection();
  HRESULT Done() { return S_OK; }

  std::int64_t LastRefreshOffset() const { return FLastRefreshOffset; }
  std::int64_t SelectionStartOffset() const { return FSelectionStartOffset; }
  std::int64_t SelectionLength() const { return FSelectionLength; }
  // What the last drawing refresh put in the pane.
  const std::vector<std::string>& Lines() const { return FLines; }
  const std::vector<THexMarkRun>& MarkRuns() const { return FMarkRuns; }
  int LineHeight() const;
  int VisibleLineCount() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeyDown(int key, bool shiftHeld);
  void ScrollAction(int action);
  void Step(THexStep step, const char* where);
  std::int64_t PageBytes() const;
  void Render(std::int64_t lineStart);

  QPlainTextEdit* FRichEdit = nullptr;
  QScrollBar* FScrollBar = nullptr;
  const TByteSource* FFileStream = nullptr;
  std::int64_t FFileSize = 0;
  std::int64_t FLastRefreshOffset = -1;
  std::int64_t FSelectionStartOffset = 0;
  std::int64_t FSelectionLength = 0;
  // Set while the view moves the bar itself.
  bool FMovingBar = false;
  std::vector<std::string> FLines;
  std::vector<THexMarkRun> FMarkRuns;
};

}  // namespace tessaly
