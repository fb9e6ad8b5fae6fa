/*
 * Builds the dialog's widgets in code and keeps them in step with FEditor, which holds the data
 * being edited. A user action goes from a widget's signal to a handler, from there into FEditor,
 * and the handler then redraws the table rows or side panel that the change touched. Widgets are
 * written from FEditor and never serve as the source of a setting. The caller's list is changed
 * only by RunValidationSettingsForm, after the dialog was accepted.
 */
#include "plugin_framework/gui/validation_settings_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessaly {
namespace {

// The order is shared by the header labels, the widths and the text array in DrawRow, so a new
// column has to be added in all of them. kCode must stay last before kColumns, because the width
// loop runs up to it.
enum Column { kID, kName, kType, kEnabled, kDescription, kCode, kColumns };

// QString::fromStdString reads the bytes as UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Widgets are created first, then laid out and connected, and the data is filled in last. Each
// widget has the form or the group box as its parent, so Qt deletes them with the form and the
// member pointers own nothing.
TValidationSettingsForm::TValidationSettingsForm(const TValidationSettingList& ValidationSettingList, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FEditor(ValidationSettingList) {
  setWindowTitle("Validation Settings");
  QFont font("Tahoma", 8);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  resize(842, 293);
  setMinimumSize(600, 293);

  lvValidationSettings = new QTableWidget(0, kColumns, this);
  lvValidationSettings->setHorizontalHeaderLabels({"ID", "Name", "Type", "Enabled", "Description", "Code"});
  // The column is hidden but still filled by DrawRow, so its text can be read from the table's
  // items.
  lvValidationSettings->setColumnHidden(kCode, true);
  const int widths[] = {40, 200, 80, 60, 200};
  for (int c = 0; c < kCode; ++c) lvValidationSettings->setColumnWidth(c, widths[c]);
  lvValidationSettings->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lvValidationSettings->verticalHeader()->setVisible(false);
  // Derived from the form's font, so setFont has to come before: a font height of 13 pixels gives
  // rows of 19.
  lvValidationSettings->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // Cells are changed through the side panel or by a double click that toggles the row; an edit
  // trigger would open a text editor in the cell instead.
  lvValidationSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvValidationSettings->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvValidationSettings->setSelectionMode(QAbstractItemView::SingleSelection);
  lvValidationSettings->setShowGrid(true);
  lvValidationSettings->setWordWrap(false);

  auto* group = new QGroupBox("Validation", this);
  group->setFixedWidth(260);
  edID = new QLineEdit(group);
  edID->setReadOnly(true);
  edName = new QLineEdit(group);
  edName->setReadOnly(true);
  cbReportType = new QComboBox(group);
  // The item index is what passes between the combo box and FEditor, in both directions, so the
  // items must keep the order of kReportTypes. The same holds for cbEnabled and kEnabledChoices.
  for (const char* type : TValidationSettingsEditor::kReportTypes) cbReportType->addItem(type);
  cbEnabled = new QComboBox(group);
  for (const char* choice : TValidationSettingsEditor::kEnabledChoices) cbEnabled->addItem(choice);
  memDescription = new QPlainTextEdit(group);
  memDescription->setReadOnly(true);
  auto* fields = new QFormLayout(group);
  fields->addRow("ID", edID);
  fields->addRow("Name", edName);
  fields->addRow("Report Type", cbReportType);
  fields->addRow("Enabled", cbEnabled);
  fields->addRow("Description", memDescription);

  btnEnableAll = new QPushButton("Enable All", this);
  btnDisableAll = new QPushButton("Disable All", this);
  btnOK = new QPushButton("OK", this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);

  auto* top = new QHBoxLayout;
  // The table has the only stretch in this row and the group has a fixed width, so a wider dialog
  // gives its extra width to the table.
  top->addWidget(lvValidationSettings, 1);
  top->addWidget(group);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnEnableAll);
  bottom->addWidget(btnDisableAll);
  bottom->addStretch(1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  // Named as the dialog's parts, so that a host's tests can find them.
  lvValidationSettings->setObjectName("lvValidationSettings");
  edID->setObjectName("edID");
  edName->setObjectName("edName");
  cbReportType->setObjectName("cbReportType");
  cbEnabled->setObjectName("cbEnabled");
  memDescription->setObjectName("memDescription");
  btnEnableAll->setObjectName("btnEnableAll");
  btnDisableAll->setObjectName("btnDisableAll");
  btnOK->setObjectName("btnOK");
  btnCancel->setObjectName("btnCancel");

  // The signal also fires when only the column changes; the handler then repeats the selection of
  // the same row.
  connect(lvValidationSettings, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { lvValidationSettingsChange(row); });
  connect(lvValidationSettings, &QTableWidget::cellDoubleClicked, this,
          [this](int, int) { lvValidationSettingsDblClick(); });
  // User choices only: filling the panel for a row is no change.
  connect(cbReportType, &QComboBox::activated, this, &TValidationSettingsForm::cbReportTypePropertiesChange);
  connect(cbEnabled, &QComboBox::activated, this, &TValidationSettingsForm::cbEnabledPropertiesChange);
  connect(btnEnableAll, &QPushButton::clicked, this, [this] { SetAllEnabled(true); });
  connect(btnDisableAll, &QPushButton::clicked, this, [this] { SetAllEnabled(false); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  FormShow();
}

// Fills the whole table from FEditor. The blocker lasts to the end of the method, so setting the
// current cell does not reach lvValidationSettingsChange, and the side panel has to be filled by
// the direct call.
void TValidationSettingsForm::FormShow() {
  const QSignalBlocker blocker(lvValidationSettings);
  lvValidationSettings->setRowCount(FEditor.RowCount());
  for (int row = 0; row < FEditor.RowCount(); ++row) DrawRow(row);
  if (FEditor.RowCount() > 0) lvValidationSettings->setCurrentCell(0, kID);
  ShowSidePanel();
}

// Can be called again for a row at any time: the first call creates the items, which the table
// then owns, and later calls only update them.
void TValidationSettingsForm::DrawRow(int row) {
  const TValidationSettingsEditor::TRowTexts texts = FEditor.Row(row);
  const std::string* columns[kColumns] = {&texts.ID, &texts.Name, &texts.Type, &texts.Enabled, &texts.Description, &texts.Code};
  const bool enabled = FEditor.RowEnabled(row);
  QFont font = this->font();
  font.setBold(enabled);
  font.setItalic(!enabled);
  const QColor background = enabled ? QColor(0xCF, 0xFF, 0xCF) : QColor(0xDF, 0xDF, 0xDF);
  for (int c = 0; c < kColumns; ++c) {
    QTableWidgetItem* item = lvValidationSettings->item(row, c);
    if (item == nullptr) {
      item = new QTableWidgetItem;
      lvValidationSettings->setItem(row, c, item);
    }
    item->setText(Text(*columns[c]));
    item->setFont(font);
    item->setBackground(background);
    // Set explicitly because the backgrounds are fixed light colours, on which the light text of a
    // dark theme would be hard to read.
    item->setForeground(Qt::black);
  }
}

void TValidationSettingsForm::lvValidationSettingsChange(int row) {
  FEditor.SelectionChanged(row);
  ShowSidePanel();
}

// Copies the editor's panel state into the widgets. setCurrentIndex does not emit activated, so
// this cannot come back as a user's choice.
void TValidationSettingsForm::ShowSidePanel() {
  const TValidationSettingsEditor::TSidePanel& panel = FEditor.SidePanel();
  edID->setText(Text(panel.ID));
  edName->setText(Text(panel.Name));
  cbReportType->setCurrentIndex(panel.ReportType);
  cbReportType->setEnabled(panel.ReportTypeEnabled);
  cbEnabled->setCurrentIndex(panel.Enabled);
  cbEnabled->setEnabled(panel.EnabledEnabled);
  memDescription->setPlainText(Text(panel.Description));
}

// The combo box already shows the new choice, so only the table row is redrawn.
void TValidationSettingsForm::cbReportTypePropertiesChange(int choice) {
  FEditor.ReportTypeChanged(choice);
  DrawRow(FEditor.CurrentlySelectedItemIndex());
}

void TValidationSettingsForm::cbEnabledPropertiesChange(int choice) {
  FEditor.EnabledChanged(choice);
  DrawRow(FEditor.CurrentlySelectedItemIndex());
}

// Here the change starts in the table, so the panel needs a refresh as well as the row. When the
// editor refuses the toggle, nothing is redrawn.
void TValidationSettingsForm::lvValidationSettingsDblClick() {
  if (!FEditor.ToggleSelectedEnabled()) return;
  ShowSidePanel();
  DrawRow(FEditor.CurrentlySelectedItemIndex());
}

void TValidationSettingsForm::SetAllEnabled(bool enabled) {
  FEditor.SetAllEnabled(enabled);
  for (int row = 0; row < FEditor.RowCount(); ++row) DrawRow(row);
  lvValidationSettings->setFocus();
  if (FEditor.RowCount() > 0) {
    const QSignalBlocker blocker(lvValidationSettings);
    lvValidationSettings->setCurrentCell(0, kID);
  }
  ShowSidePanel();
}

// The form lives on the stack and works on its own editor, so leaving by Cancel or by closing the
// window discards the edits and leaves the list untouched.
bool RunValidationSettingsForm(TValidationSettingList& ValidationSettingList, QWidget* parent) {
  TValidationSettingsForm form(ValidationSettingList, parent);
  if (form.exec() != QDialog::Accepted) return false;
  form.Editor().Apply(ValidationSettingList);
  return true;
}

}  // namespace tessaly
