/*
 * Shows a byte range of a file in a modal dialog, lets bytes be typed over and writes the changed
 * ones back. EditFile sets up a form and runs it; the first show reads the bytes into a
 * THexEditGrid and puts a THexEditModel between that grid and the table. Typed text travels from
 * the cell's line edit through setData into the grid, which holds the values and the changes. The
 * form owns the grid while model and table only point to it, so offset, size and stream must be
 * set before the first show.
 */
#include "studio/gui/hex_edit_form.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "platform/debug_log.h"
#include "studio/gui/command_rules.h"
#include "studio/gui/fonts.h"
#include "studio/gui/prompts.h"

namespace tessaly {
THexEditModel::THexEditModel(THexEditGrid& grid, bool canModify, QObject* parent)
    : QAbstractTableModel(parent), FGrid(grid), FCanModify(canModify) {}

int THexEditModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The title row is left out. Qt counts rows in int, so the count stops at INT_MAX (about 32 GiB
  // of lines) instead of wrapping to a negative number.
  return static_cast<int>(std::min<std::int64_t>(FGrid.RowCount() - 1, INT_MAX));
}

int THexEditModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : THexEditGrid::kColumnCount;
}

THexCell THexEditModel::CellOf(const QModelIndex& index) const {
  return {index.column(), static_cast<std::int64_t>(index.row()) + 1};
}

QModelIndex THexEditModel::IndexOf(THexCell cell) const {
  // The title row and rows past the end have no model index. The check runs on the 64-bit row, so
  // the narrowing cast below cannot cut off a larger number.
  if (cell.Row < 1 || cell.Row > rowCount()) return {};
  return index(static_cast<int>(cell.Row - 1), cell.Col);
}

QVariant THexEditModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const THexCell cell = CellOf(index);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(FGrid.CellText(cell.Col, cell.Row));
    case Qt::BackgroundRole:
      // IsChanged answers false where no byte index exists, so the offset column keeps its grey
      // and the character column stays uncoloured.
      if (FGrid.IsChanged(cell.Col, cell.Row)) return QColor(Qt::red);
      if (cell.Col == 0) return QColor(0xF0, 0xF0, 0xF0);
      return {};
    case Qt::ForegroundRole:
      // Cells that cannot be selected are disabled, but read as plainly as the others.
      return QColor(FGrid.IsChanged(cell.Col, cell.Row) ? Qt::white : Qt::black);
    default:
      return {};
  }
}

QVariant THexEditModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return QString::fromStdString(FGrid.CellText(section, 0));
}

Qt::ItemFlags THexEditModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const THexCell cell = CellOf(index);
  // Offsets, characters and the blank cells around the range lack ItemIsEnabled, which keeps the
  // view from selecting or editing them.
  if (!FGrid.CanSelect(cell.Col, cell.Row)) return Qt::ItemNeverHasChildren;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (FCanModify) flags |= Qt::ItemIsEditable;
  return flags;
}

bool THexEditModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  return Guarded("THexEditForm.StringGrid1SetEditText", false, [&] {
    if (!index.isValid() || role != Qt::EditRole || !FCanModify) return false;
    const THexCell cell = CellOf(index);
    if (!FGrid.CanSelect(cell.Col, cell.Row)) return false;
    FGrid.SetEditText(cell.Col, cell.Row, value.toString().toStdString());
    emit dataChanged(index, index);
    // The character column is drawn from the same byte, so it has to be repainted too. The grid
    // may also have altered the text: a lone "4" is stored and shown as "40".
    const QModelIndex chars = this->index(index.row(), THexEditGrid::kCharColumn);
    emit dataChanged(chars, chars);
    return true;
  });
}

QWidget* THexCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  // Upper case, at most two letters or digits; one alone may be taken with Enter.
  editor->setInputMask(">nn");
  // QPointer turns null once the view deletes the line edit, so CellEditor() cannot return a
  // dangling pointer.
  FEditor = editor;
  return editor;
}

void THexCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // The base class fills in the text first; setting it after selectAll() would drop the selection.
  QStyledItemDelegate::setEditorData(editor, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
}

THexEditTable::THexEditTable(QWidget* parent) : QTableView(parent), FDelegate(new THexCellDelegate(this)) {
  setItemDelegate(FDelegate);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Tab leaves the table for the buttons instead of walking through the cells.
  setTabKeyNavigation(false);
  setTextElideMode(Qt::ElideNone);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
}

void THexEditTable::SetGrid(THexEditGrid* grid, THexEditModel* model) {
  // Both pointers are set before setModel, so cursor callbacks made while the view attaches the
  // model already find them.
  FGrid = grid;
  FModel = model;
  setModel(model);
}

// The text goes through the delegate to setData and from there into the grid. Without this call, a
// byte still being typed would be missing from ChangedCount() when the form decides whether there
// is anything to save. Closing through the base class bypasses the override that steps on after
// Enter.
void THexEditTable::CommitEdit() {
  QWidget* editor = CellEditor();
  if (editor == nullptr) return;
  commitData(editor);
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void THexEditTable::StepToNextByte() {
  Guarded("THexEditForm.StringGrid1KeyDown", 0, [&] {
    if (FGrid == nullptr || FModel == nullptr) return 0;
    // On the last byte NextByteCell answers the same cell and the cursor stays. With no current
    // index CellOf gives {-1, 0}, which comes back unchanged and which IndexOf turns into an
    // invalid index.
    const THexCell next = FGrid->NextByteCell(FModel->CellOf(currentIndex()));
    setCurrentIndex(FModel->IndexOf(next));
    return 0;
  });
}

// The base class picks the target; if that is not a cell holding a byte, the current index is
// returned and the cursor does not move.
QModelIndex THexEditTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const QModelIndex target = QTableView::moveCursor(cursorAction, modifiers);
  if (FGrid == nullptr || !target.isValid()) return currentIndex();
  const THexCell cell = FModel->CellOf(target);
  return FGrid->CanSelect(cell.Col, cell.Row) ? target : currentIndex();
}

void THexEditTable::keyPressEvent(QKeyEvent* event) {
  // While a cell is being edited, Enter belongs to the editor and ends in closeEditor. Accepting
  // the event here keeps it from travelling on to the dialog.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
    StepToNextByte();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void THexEditTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Enter in the cell editor takes the text and steps on, as Enter on the grid does.
  const bool enter = hint == QAbstractItemDelegate::SubmitModelCache;
  // The delegate sends SubmitModelCache for Enter after committing the text; Escape sends another
  // hint and so does not step. The editor is closed before the step, so the view has left its
  // editing state when the cursor moves.
  QTableView::closeEditor(editor, enter ? QAbstractItemDelegate::NoHint : hint);
  if (enter) StepToNextByte();
}

void THexEditTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (FGrid != nullptr && current.isValid()) {
    const THexCell cell = FModel->CellOf(current);
    // Keeps the grid's last selected cell in line with the cursor. SelectCell ignores a cell
    // without a byte, so the remembered one stays valid.
    FGrid->SelectCell(cell.Col, cell.Row);
  }
}

THexEditForm::THexEditForm(TPrompts& prompts, QWidget* parent)
    : QDialog(parent),
      FPrompts(prompts),
      StringGrid1(new THexEditTable(this)),
      bbtnOK(new QPushButton("Save Changes", this)),
      bbtnCancel(new QPushButton("Cancel", this)) {
  setObjectName("HexEditForm");
  setWindowTitle("Hex Edit");
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setFont(CourierFont());
  bbtnOK->setObjectName("bbtnOK");
  bbtnCancel->setObjectName("bbtnCancel");
  // An auto-default button could be pressed by an Enter meant for the grid.
  bbtnOK->setAutoDefault(false);
  bbtnCancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(bbtnOK);
  buttons->addWidget(bbtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StringGrid1, 1);
  layout->addLayout(buttons);
  connect(bbtnOK, &QPushButton::clicked, this, [this] { bbtnOKClick(); });
  connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(740, 480);
}

// Members are destroyed before QWidget deletes its children, so FGrid goes before the model and
// the table. Detaching the model here keeps the table from asking it for cells of a grid that is
// gone.
THexEditForm::~THexEditForm() {
  // The model reads the grid.
  StringGrid1->setModel(nullptr);
}

void THexEditForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be hidden and shown again; loading a second time would replace the grid and lose
  // its edits.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void THexEditForm::FormShow() {
  Guarded("THexEditForm.FormShow", 0, [&] {
    TWaitCursor wait;
    if (FFileStream == nullptr && !FFileName.empty()) {
      FOwnStream = std::make_unique<TReadWriteFile>();
      // FFileStream is set only after a successful open. Otherwise it stays null, the grid gets no
      // bytes and no cell can be selected.
      if (FOwnStream->Open(FFileName)) FFileStream = FOwnStream.get();
    }
    // The grid raises a negative offset or size to 0, so the code below asks the grid for them
    // rather than using FOffset and FSize.
    FGrid = std::make_unique<THexEditGrid>(FOffset, FSize);
    // Only the bytes the file holds are read; the cells past its end stay empty.
    std::vector<std::uint8_t> bytes;
    if (FFileStream != nullptr) {
      const std::int64_t fileSize = FFileStream->Size();
      // With offset 0x1230, size 64 and a file of 0x1240 bytes, 16 are available. An offset past
      // the end gives a negative difference, which becomes 0.
      const std::int64_t available = std::clamp<std::int64_t>(fileSize - FGrid->Offset(), 0, FGrid->Size());
      bytes.resize(static_cast<std::size_t>(available));
      if (!FFileStream->ReadAt(FGrid->Offset(), bytes.data(), available)) {
        DebugLog("rqv: Error in THexEditForm.FormShow - " + FFileStream->Error() + ".");
        FPrompts.Error(fmt::format("The {} bytes at offset {} cannot be read: {}.", available,
                                   HexOffsetText(FGrid->Offset()), FFileStream->Error()));
        // A failed read may have filled part of the buffer. With no bytes in the grid, nothing
        // doubtful is shown, edited or written back.
        bytes.clear();
      }
    }
    FGrid->SetBytes(std::move(bytes));

    FModel = new THexEditModel(*FGrid, FCanModify, this);
    const QFontMetrics metrics(StringGrid1->font());
    StringGrid1->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(24);
    StringGrid1->SetGrid(FGrid.get(), FModel);
    // At least the widths of the offsets and of 16 characters in the font there is.
    StringGrid1->setColumnWidth(0, std::max(180, metrics.horizontalAdvance(QString(18, '0')) + 12));
    StringGrid1->setColumnWidth(THexEditGrid::kCharColumn,
                                std::max(120, metrics.horizontalAdvance(QString(16, 'W')) + 12));
    // Wide enough for every column beside the scroll bar.
    const QMargins margins = layout()->contentsMargins();
    const int columns = StringGrid1->horizontalHeader()->length() + StringGrid1->verticalScrollBar()->sizeHint().width() +
                        2 * StringGrid1->frameWidth() + margins.left() + margins.right();
    // The form is only widened, never narrowed. The header's length() sums the column widths, so
    // they have to be set before this.
    resize(std::max(width(), columns), height());
    // In an editor that may modify the file, typing over a cell opens its editor at once.
    // Read-only mode turns the triggers off, besides the model withholding ItemIsEditable.
    StringGrid1->setEditTriggers(FCanModify ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                                  QAbstractItemView::EditKeyPressed
                                            : QAbstractItemView::NoEditTriggers);
    setWindowTitle(QString("Hex Edit") + QString::fromStdString(FAdditionalCaption));
    const THexCell first = FGrid->FirstCell();
    // FirstCell follows from the offset alone and exists even when no byte was read, hence the
    // check.
    if (FGrid->CanSelect(first.Col, first.Row)) StringGrid1->setCurrentIndex(FModel->IndexOf(first));
    StringGrid1->setFocus();
    return 0;
  });
}

bool THexEditForm::SaveChanges() {
  return Guarded("THexEditForm.SaveChanges", false, [&] {
    if (FFileStream == nullptr) {
      DebugLog("rqv: Error in THexEditForm.SaveChanges call...");
      FPrompts.Error("The changes could not be saved: the file is not open.");
      return false;
    }
    THexEditGrid::TSaveReport report;
    const bool saved = FGrid->SaveChanges(*FFileStream, report);
    // Set even when the save fails later on, because the earlier runs are already in the file. It
    // is not reset afterwards.
    if (!report.Written.empty()) FWritten = true;
    // The grid drops its change marks without a model signal, so the red cells need an explicit
    // repaint.
    StringGrid1->viewport()->update();
    if (saved) return true;
    DebugLog("rqv: Error in THexEditForm.SaveChanges call...");
    FPrompts.Error(fmt::format("The changes could not all be saved: {}.\r\nWritten: {}.\r\nNot written: {}.",
                               report.Reason, HexRunsText(report.Written), HexRunsText(report.NotWritten)));
    return false;
  });
}

// Commits the open cell, then asks and saves if there are changes. Declining the question returns
// before accept() and leaves the dialog open; having no changes, a failed save and a read-only
// form all go on to accept().
void THexEditForm::bbtnOKClick() {
  Guarded("THexEditForm.bbtnOKClick", 0, [&] {
    StringGrid1->CommitEdit();
    if (FCanModify && FGrid != nullptr) {
      if (FGrid->ChangedCount() == 0) {
        FPrompts.Plain("No changes to be saved.");
      } else if (FPrompts.Confirm("This action will permanently change the file content. Are you sure you want to "
                                  "save all changes?",
                                  TPromptButtons::YesNo) != TPromptAnswer::Yes) {
        // The edits stay in the grid.
        return 0;
      } else {
        // A failure has said which bytes reached the file; the caller's reload
        // offer follows either way.
        SaveChanges();
      }
    }
    accept();
    return 0;
  });
}

void THexEditForm::reject() {
  Guarded("THexEditForm.FormClose", 0, [&] {
    StringGrid1->CommitEdit();
    if (FCanModify && FGrid != nullptr && FGrid->ChangedCount() > 0 &&
        FPrompts.Confirm("The changes have not been saved. Do you want to save them?", TPromptButtons::YesNo) ==
            TPromptAnswer::Yes) {
      // Yes leads into the save button's path, which asks its own question; declining that one
      // keeps the dialog open with its edits. No drops the edits and closes.
      bbtnOKClick();
      return 0;
    }
    QDialog::reject();
    return 0;
  });
}

bool EditFile(TReadWriteFile* FileStream, const std::string& AdditionalCaption, bool CanModify, std::int64_t Offset,
              std::int64_t Size, TPrompts& prompts, QWidget* parent, bool* written) {
  // Set before anything can fail, so the caller reads false when the stream is refused.
  if (written != nullptr) *written = false;
  return Guarded("EditFile", false, [&] {
    if (FileStream == nullptr || !FileStream->IsOpen()) {
      DebugLog("rqv: Error in EditFile - invalid filestream.");
      return false;
    }
    THexEditForm form(prompts, parent);
    form.SetFileStream(FileStream);
    form.SetAdditionalCaption(AdditionalCaption);
    form.SetCanModify(CanModify);
    form.SetOffset(Offset);
    form.SetSize(Size);
    // The save button accepts a read-only form as well, so CanModify is needed to answer false
    // there. Saving without changes answers true while written stays false.
    const bool ok = prompts.ExecDialog(form) == QDialog::Accepted && CanModify;
    if (written != nullptr) *written = form.Written();
    return ok;
  });
}

}  // namespace tessaly
