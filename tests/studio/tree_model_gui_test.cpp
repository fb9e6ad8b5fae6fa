/*
 * Checks the atom tree model against small stores built in memory. A helper fills a store with one
 * root, a row of atoms under it and plain text lines under each atom, and hands it over to the
 * model. The tests then walk model indexes down from the root and compare texts, records, bands
 * and counts. One of them lets Qt's model tester watch store changes, with its complaints caught
 * through the global message handler.
 */
#include "studio/gui/atom_tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QtGlobal>

namespace tessaly {
namespace {

// Collects the model tester's complaints.
class WarningCapture {
 public:
  WarningCapture() { previous_ = qInstallMessageHandler(&WarningCapture::Handle); Lines().clear(); }
  ~WarningCapture() { qInstallMessageHandler(previous_); }
  // The list is static because a Qt message handler is a plain function and gets no object to
  // write to; the constructor therefore empties what an earlier capture left.
  static QStringList& Lines() {
    static QStringList lines;
    return lines;
  }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) Lines() << text;
  }
  QtMessageHandler previous_;
};

std::unique_ptr<TTreeStore> SampleStore(int topLevel, int fields) {
  auto store = std::make_unique<TTreeStore>();
  const TAtomNodeData rootData{100000, 0, 0};
  TTreeNode* root = store->AddChild(store->Top(), "/tmp/file.mp4", &rootData);
  for (int i = 0; i < topLevel; ++i) {
    // Offsets start at 8 and grow by 100, so atom 1 has 8 + 100 = 108, which a test below relies
    // on.
    const TAtomNodeData data{100, 0x766F6F6D, 8 + 100 * i};
    TTreeNode* atom = store->AddChild(root, "moov", &data);
    for (int f = 0; f < fields; ++f) store->AddChild(atom, "Field : " + std::to_string(f), nullptr);
  }
  return store;
}

TEST(AtomTreeModel, PassesTheModelTesterThroughResets) {
  WarningCapture warnings;
  TAtomTreeModel model;
  // In Warning mode the tester reports through qWarning instead of stopping the program. The
  // capture is declared first, so it is destroyed last and covers the tester's whole life.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  model.SetStore(SampleStore(5, 3));
  model.SetStore(SampleStore(2, 0));
  model.Clear();
  model.SetStore(SampleStore(3, 4));
  EXPECT_TRUE(WarningCapture::Lines().isEmpty()) << WarningCapture::Lines().join('\n').toStdString();
}

TEST(AtomTreeModel, ShowsTextsRecordsAndBands) {
  TAtomTreeModel model;
  model.SetStore(SampleStore(3, 2));
  ASSERT_EQ(model.rowCount(), 1);
  const QModelIndex root = model.index(0, 0);
  EXPECT_EQ(model.data(root).toString(), "/tmp/file.mp4");
  ASSERT_EQ(model.rowCount(root), 3);
  const QModelIndex second = model.index(1, 0, root);
  ASSERT_NE(model.Node(second)->NodeData(), nullptr);
  EXPECT_EQ(model.Node(second)->NodeData()->Offset, 108);
  EXPECT_EQ(model.parent(second), root);
  const QModelIndex field = model.index(1, 0, second);
  EXPECT_EQ(model.Node(field)->NodeData(), nullptr);
  // A text line has no record of its own, so the search ends at the atom above it.
  EXPECT_EQ(NodeWithRecord(model.Node(field)), model.Node(second));
  EXPECT_EQ(model.IndexOf(model.Node(field)), field);
  // Even rows among their siblings get the grey band.
  EXPECT_EQ(model.data(model.index(0, 0, root), Qt::BackgroundRole).value<QBrush>().color(), QColor(0xF6, 0xF6, 0xF6));
  EXPECT_FALSE(model.data(second, Qt::BackgroundRole).isValid());
  EXPECT_FALSE(model.index(3, 0, root).isValid());
  EXPECT_FALSE(model.index(0, 1, root).isValid());
}

TEST(AtomTreeModel, HoldsHundredsOfThousandsOfLines) {
  TAtomTreeModel model;
  model.SetStore(SampleStore(1000, 300));
  EXPECT_EQ(model.Store()->NodeCount(), 1u + 1000u + 300000u);
  const QModelIndex last = model.index(299, 0, model.index(999, 0, model.index(0, 0)));
  EXPECT_EQ(model.data(last).toString(), "Field : 299");
}

}  // namespace
}  // namespace tessaly
