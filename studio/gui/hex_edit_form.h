#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/read_write_file.h"
#include "studio/gui/hex_edit_grid.h"

class QPushButton;

namespace tessaly {

class TPrompts;

// The grid's cells for the table view: model row r is grid row r + 1 (the
// column titles are the horizontal header). Only byte cells are enabled.
class THexEditModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  THexEditModel(THexEditGrid& grid, bool canModify, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  QModelIndex IndexOf(THexCell cell) const;
  THexCell CellOf(const QModelIndex& index) const;

 private:
  THexEditGrid& FGrid;
  bool FCanModify;
};

// The cells' editor: two characters, upper case ("A" to "Z" and digits).
class THexCellDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The cell's text, all selected: the first key typed replaces it.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  QWidget* Editor() const { return FEditor; }

 private:
  mutable QPointer<QWidget> FEditor;
};

// The table: the cursor moves over byte cells only; Enter steps to the next byte.
class THexEditTable final : public QTableView {
  Q_OBJECT
 public:
  explicit THexEditTable(QWidget* parent = nullptr);
  void SetGrid(THexEditGrid* grid, THexEditModel* model);
  // Takes an open cell editor's text into the grid.
  void CommitEdit();
  void StepToNextByte();
  // The cell editor while one is open, else nullptr.
  QWidget* CellEditor() const { return state() == EditingState ? FDelegate->Editor() : nullptr; }

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  THexEditGrid* FGrid = nullptr;
  THexEditModel* FModel = nullptr;
  THexCellDelegate* FDelegate;
};

// One atom's bytes (or any range of a file) in a grid of hex cells; changed
// bytes are marked, and "Save Changes" writes only them. Asks before it
// closes with changes that were not saved.
class THexEditForm final : public QDialog {
  Q_OBJECT
 public:
  THexEditForm(TPrompts& prompts, QWidget* parent = nullptr);
  ~THexEditForm() override;

  // The file, owned by the caller; without one the form opens FileName itself.
  void SetFileStream(TReadWriteFile* stream) { FFileStream = stream; }
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  void SetOffset(std::int64_t offset) { FOffset = offset; }
  void SetSize(std::int64_t size) { FSize = size; }
  void SetAdditionalCaption(const std::string& caption) { FAdditionalCaption = caption; }
  void SetCanModify(bool canModify) { FCanModify = canModify; }

  THexEditGrid* Grid() const { return FGrid.get(); }
  THexEditTable* Table() const { return StringGrid1; }
  THexEditModel* Model() const { return FModel; }
  QPushButton* OkButton() const { return bbtnOK; }
  QPushButton* CancelButton() const { return bbtnCancel; }
  // Whether any byte was written to the file.
  bool Written() const { return FWritten; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Cancel, Escape and the window's close button.
  void reject() override;

 private:
  void FormShow();
  void bbtnOKClick();
  bool SaveChanges();

  TPrompts& FPrompts;
  std::string FFileName;
  std::int64_t FOffset = 0;
  std::int64_t FSize = 0;
  TReadWriteFile* FFileStream = nullptr;
  std::unique_ptr<TReadWriteFile> FOwnStream;
  std::unique_ptr<THexEditGrid> FGrid;
  std::string FAdditionalCaption;
  bool FCanModify = false;
  bool FShown = false;
  bool FWritten = false;

  THexEditModel* FModel = nullptr;
  THexEditTable* StringGrid1;
  QPushButton* bbtnOK;
  QPushButton* bbtnCancel;
};

// Shows Size bytes of the file from Offset in the editor, modally. True when
// it was closed by "Save Changes" of a file it may modify, whether or not
// anything was written; a read-only editor never answers true. written (when
// given) tells whether any byte reached the file.
bool EditFile(TReadWriteFile* FileStream, const std::string& AdditionalCaption, bool CanModify, std::int64_t Offset,
              std::int64_t Size, TPrompts& prompts, QWidget* parent = nullptr, bool* written = nullptr);

}  // namespace tessaly
