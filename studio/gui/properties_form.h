#pragma once
// The Properties dialog: how many rows of each of the seven large sample
// tables the tree shows (all, the first 100, none). It edits the
// program-wide row limits, which apply to files loaded afterwards.
#include <QDialog>
#include <array>
#include <cstdint>

#include "studio/main_settings.h"

class QComboBox;

namespace tessaly {

class TPrompts;

// The limits in the order stts, stss, stsc, stsz, stco, co64, ctts.
std::array<std::int32_t*, kTableRowLimitCount> TableRowLimitFields();
TTableRowLimits CurrentTableRowLimits();
void SetTableRowLimits(const TTableRowLimits& limits);

// The list item a limit shows (0 all, 1 the first 100, 2 none) and the
// limit an item stands for.
int RowLimitItem(std::int32_t limit);
std::int32_t RowLimitOfItem(int item);

class TPropertiesForm final : public QDialog {
  Q_OBJECT
 public:
  explicit TPropertiesForm(QWidget* parent = nullptr);

  // Fills each list and selects the item of its limit.
  void FormShow();
  // Writes each list's value back to its limit and closes with OK.
  void btnOKClick();
  // The lists cbsttsAtom ... cbcttsAtom in the order of the limits.
  QComboBox* List(std::size_t index) const { return FLists[index]; }

 private:
  void UpdateAtomVisualizationValue(const QComboBox* list, std::int32_t& limit);

  std::array<QComboBox*, kTableRowLimitCount> FLists{};
};

// Shows the dialog modally through the prompt layer; false after a fault.
bool ShowQTProperties(TPrompts& prompts, QWidget* parent);

}  // namespace tessaly
