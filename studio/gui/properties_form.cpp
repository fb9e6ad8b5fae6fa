/*
 * Turns the row limit globals into combo box selections and back. Building the form ends with
 * FormShow, which reads the globals through the pointers from TableRowLimitFields; OK writes
 * through the same pointers, while Cancel leaves them as they were. The names, the pointers and
 * the boxes are matched by index alone, so their order has to stay the same.
 */
#include "studio/gui/properties_form.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/debug_log.h"
#include "presentation/field_lines.h"
#include "studio/gui/prompts.h"

namespace tessaly {
namespace {

// Entry i names the table of pointer i in TableRowLimitFields. It also goes into the box's object
// name: "stts" gives "cbsttsAtom".
constexpr std::array<const char*, kTableRowLimitCount> kTables = {"stts", "stss", "stsc", "stsz", "stco", "co64", "ctts"};

}  // namespace

// Hands out addresses of the globals, so a write through an entry changes the setting at once.
std::array<std::int32_t*, kTableRowLimitCount> TableRowLimitFields() {
  return {&MAX_STTS_ATOM_ITEMS_COUNT, &MAX_STSS_ATOM_ITEMS_COUNT, &MAX_STSC_ATOM_ITEMS_COUNT,
          &MAX_STSZ_ATOM_ITEMS_COUNT, &MAX_STCO_ATOM_ITEMS_COUNT, &MAX_CO64_ATOM_ITEMS_COUNT,
          &MAX_CTTS_ATOM_ITEMS_COUNT};
}

// Copies the values, so the result stays unchanged by later edits and can be put back with
// SetTableRowLimits.
TTableRowLimits CurrentTableRowLimits() {
  TTableRowLimits limits{};
  const auto fields = TableRowLimitFields();
  for (std::size_t i = 0; i < kTableRowLimitCount; ++i) limits[i] = *fields[i];
  return limits;
}

void SetTableRowLimits(const TTableRowLimits& limits) {
  const auto fields = TableRowLimitFields();
  for (std::size_t i = 0; i < kTableRowLimitCount; ++i) *fields[i] = limits[i];
}

// The equality test comes first so that kAllTableRows gets item 0 whatever its sign. Another
// positive limit shows as item 1 whatever its size, and OK then replaces it with
// kDefaultTableRowLimit.
int RowLimitItem(std::int32_t limit) {
  if (limit == kAllTableRows) return 0;
  return limit > 0 ? 1 : 2;
}

// An index of -1, a box with no selection, would land in the default branch and give 0, so
// UpdateAtomVisualizationValue checks for it before calling.
std::int32_t RowLimitOfItem(int item) {
  switch (item) {
    case 0: return kAllTableRows;
    case 1: return kDefaultTableRowLimit;
    default: return 0;
  }
}

TPropertiesForm::TPropertiesForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PropertiesForm");
  setWindowTitle("Properties");
  // A fixed dialog border.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* group = new QGroupBox("Visualization", this);
  auto* rows = new QFormLayout(group);
  for (std::size_t i = 0; i < kTableRowLimitCount; ++i) {
    auto* list = new QComboBox(group);
    list->setObjectName(QString("cb%1Atom").arg(kTables[i]));
    rows->addRow(new QLabel(QString("%1 Atom/Box").arg(kTables[i]), group), list);
    FLists[i] = list;
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("btnCancel");
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Has to follow the loop above, because FormShow uses the pointers stored in FLists.
  FormShow();
}

void TPropertiesForm::FormShow() {
  GuardedLine("rqv: Error in TPropertiesForm.FormShow call...", 0, [&] {
    const auto limits = TableRowLimitFields();
    for (std::size_t i = 0; i < kTableRowLimitCount; ++i) {
      // Emptying the box first lets FormShow run again without doubling the items.
      FLists[i]->clear();
      FLists[i]->addItems({"Visualize All Items", "Visualize First 100 Items", "Don't Visualize Items"});
      FLists[i]->setCurrentIndex(RowLimitItem(*limits[i]));
    }
    return 0;
  });
}

void TPropertiesForm::UpdateAtomVisualizationValue(const QComboBox* list, std::int32_t& limit) {
  GuardedLine("rqv: Error in TPropertiesForm.UpdateAtomVisualizationValue call...", 0, [&] {
    // A list without a selected item leaves its limit.
    if (list->currentIndex() >= 0) limit = RowLimitOfItem(list->currentIndex());
    return 0;
  });
}

void TPropertiesForm::btnOKClick() {
  GuardedLine("rqv: Error in TPropertiesForm.btnOKClick call...", 0, [&] {
    const auto limits = TableRowLimitFields();
    for (std::size_t i = 0; i < kTableRowLimitCount; ++i) UpdateAtomVisualizationValue(FLists[i], *limits[i]);
    return 0;
  });
  accept();
}

// True means the dialog was run, with OK and Cancel alike. The answer of ExecDialog is not needed,
// since btnOKClick has already stored the choices.
bool ShowQTProperties(TPrompts& prompts, QWidget* parent) {
  return GuardedLine("rqv: Error in ShowQTProperties call...", false, [&] {
    TPropertiesForm form(parent);
    prompts.ExecDialog(form);
    return true;
  });
}

}  // namespace tessaly
