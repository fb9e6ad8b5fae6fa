/*
 * Collects the report rows in memory and turns them into a PDF when the export closes.
 * WriteOpening resets the state, WriteReport adds rows, and WriteClosing runs TReportPages twice
 * over the same rows: without a painter for the page total, then with one. The PDF is built in a
 * byte array, gets its named destination there and only then goes to the destination file. Both
 * runs must advance by the same heights, or the printed totals would not match the pages.
 */
#include "studio/gui/report_export_pdf.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <array>
#include <cmath>
#include <memory>

#include "atoms/module_kinds.h"
#include "platform/debug_log.h"
#include "studio/validation/pdf_destinations.h"

namespace tessaly {
namespace {

// The widths add up to 84, so the rightmost 16 percent of the page stays empty. The columns start
// at 0, 3, 20, 27 and 34 percent.
constexpr int kColumns = kReportColumns;
// Percent of the page width per column.
constexpr std::array<double, kColumns> kColumnWidths = {3, 17, 7, 7, 50};

// Makes text fit for the layout: line ends become the separator at which Qt breaks a line, and
// other control characters, tabs included, become a visible replacement mark. The pair "\r\n" is
// replaced first, otherwise it would count as two breaks.
QString Shown(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", QChar(QChar::LineSeparator));
  for (QChar& c : s) {
    if (c == '\n' || c == '\r') c = QChar::LineSeparator;
    else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = QChar::ReplacementCharacter;
  }
  return s;
}

// One cell's text broken into lines of its column's width.
class TCell {
 public:
  // Breaks the text once, stacking the lines from y = 0. Lines and Draw rely on this finished
  // layout, so a cell can be drawn in pieces on several pages without being wrapped again.
  TCell(const QString& text, const QFont& font, QPaintDevice* device, double width) : FLayout(text, font, device) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    FLayout.setTextOption(option);
    FLayout.beginLayout();
    double y = 0;
    for (QTextLine line = FLayout.createLine(); line.isValid(); line = FLayout.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    FLayout.endLayout();
  }
  int Lines() const { return FLayout.lineCount(); }
  void Draw(QPainter& painter, int line, QPointF at) const {
    // Drawing a line adds its own offset within the layout, so that offset is taken off first. A
    // line at offset 30 that should appear at 100 is drawn from 70.
    const QTextLine l = FLayout.lineAt(line);
    l.draw(&painter, QPointF(at.x(), at.y() - l.y()));
  }

 private:
  QTextLayout FLayout;
};

// The pages: a header and a footer on each, the file name and the bookmark
// on the first, the column headers on each, then the rows, each split
// between pages by whole lines where it does not fit.
class TReportPages {
 public:
  // Sizes and font metrics are taken from the writer in its device units, so its page layout and
  // resolution must be set before this object is made.
  TReportPages(QPdfWriter& writer, const std::string& fileName, const std::vector<TCustomReport>& rows)
      : FWriter(writer), FFileName(QString::fromStdString(fileName)), FRows(rows) {
    FBase = QFont("Georgia");
    FBase.setStyleHint(QFont::Serif);
    FBase.setPointSizeF(11);
    FBody = FBase;
    FBody.setPointSizeF(8);
    FBold = FBody;
    FBold.setBold(true);
    FWidth = writer.width();
    FHeight = writer.height();
    FLine = QFontMetricsF(FBody, &writer).lineSpacing();
    FHeaderLine = QFontMetricsF(FBase, &writer).lineSpacing();
    double x = 0;
    for (int c = 0; c < kColumns; ++c) {
      FColumnX[c] = x;
      FColumnWidth[c] = FWidth * kColumnWidths[c] / 100.0;
      x += FColumnWidth[c];
    }
  }

  // Lays the pages out (painter null) or draws them; answers the page count.
  int Run(QPainter* painter, int pages, double* bookmarkY) {
    // The steps that move y or the page number run in both passes; only drawing depends on the
    // painter. A height added under a painter check would shift the second pass against the first.
    FPainter = painter;
    FPages = pages;
    FPage = 1;
    double y = StartPage();
    // Half a blank line, the file name, a new line.
    y += FLine / 2;
    const QString file = "File : " + FFileName;
    const QRectF fileRect = Measure(QRectF(0, y, FWidth, FHeight), file);
    if (FPainter != nullptr) {
      FPainter->setFont(FBody);
      QTextOption option(Qt::AlignJustify);
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      FPainter->drawText(QRectF(0, y, FWidth, fileRect.height()), Shown(file.toStdString()), option);
    }
    y += fileRect.height() + FLine;
    // The position is just below the file name and above the first column headers, in writer units
    // from the top of the printable area.
    if (bookmarkY != nullptr) *bookmarkY = y;
    y = ColumnHeaders(y);
    // Each row is laid out when it is reached, so a long list holds one row's layout at a time.
    for (std::size_t index = 0; index < FRows.size(); ++index) {
      const std::vector<std::unique_ptr<TCell>> row = Cells(index);
      int rowLines = 0;
      for (const auto& cell : row) rowLines = std::max(rowLines, cell->Lines());
      for (int first = 0; first < std::max(rowLines, 1);) {
        // Counts whole lines only: 350 units left with a line height of 100 give 3. When y is
        // already past the bottom the result is negative, which also starts a new page.
        int fit = static_cast<int>(std::floor((BodyBottom() - y) / FLine));
        if (fit <= 0) {
          y = NewPage();
          continue;
        }
        const int count = std::min(fit, std::max(rowLines, 1) - first);
        if (FPainter != nullptr) {
          FPainter->setFont(FBody);
          for (int c = 0; c < kColumns; ++c)
            for (int l = first; l < first + count && l < row[c]->Lines(); ++l)
              row[c]->Draw(*FPainter, l, QPointF(FColumnX[c], y + (l - first) * FLine));
        }
        y += count * FLine;
        first += count;
      }
    }
    return FPage;
  }

 private:
  std::vector<std::unique_ptr<TCell>> Cells(std::size_t index) const {
    const auto texts = ReportRowTexts(static_cast<std::int32_t>(index), FRows[index]);
    std::vector<std::unique_ptr<TCell>> row;
    for (int c = 0; c < kColumns; ++c) row.push_back(std::make_unique<TCell>(Shown(texts[c]), FBody, &FWriter, CellWidth(c)));
    return row;
  }

  // Leaves a third of a line height as the gap to the next column; the minimum of 1 keeps the
  // wrapping width positive.
  double CellWidth(int c) const { return std::max(1.0, FColumnWidth[c] - FLine / 3); }
  // The body starts 1.5 header lines from the top and ends as far from the bottom. The rules are
  // drawn at 1.2, which leaves 0.3 of a line between rule and rows.
  double BodyTop() const { return FHeaderLine * 1.5; }
  double BodyBottom() const { return FHeight - FHeaderLine * 1.5; }

  QRectF Measure(const QRectF& rect, const QString& text) const {
    QFontMetricsF metrics(FBody, &FWriter);
    return metrics.boundingRect(rect, Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
  }

  double NewPage() {
    // The counting pass must not add pages to the document, so it only raises the number.
    if (FPainter != nullptr) FWriter.newPage();
    ++FPage;
    return ColumnHeaders(StartPage());
  }

  // The header and footer of the page; answers where the body starts.
  double StartPage() {
    if (FPainter != nullptr) {
      QPainter& p = *FPainter;
      p.setPen(QPen(Qt::black, FLine / 16));
      p.setFont(FBase);
      p.drawText(QRectF(0, 0, FWidth, FHeaderLine), Qt::AlignLeft | Qt::AlignVCenter, kReportPdfCaption);
      QFont web = FBase;
      web.setItalic(true);
      web.setUnderline(true);
      p.setFont(web);
      p.drawText(QRectF(0, 0, FWidth, FHeaderLine), Qt::AlignRight | Qt::AlignVCenter, kReportMakerAddress);
      p.drawLine(QPointF(0, FHeaderLine * 1.2), QPointF(FWidth, FHeaderLine * 1.2));
      p.setFont(FBase);
      const double footer = FHeight - FHeaderLine;
      p.drawLine(QPointF(0, footer - FHeaderLine * 0.2), QPointF(FWidth, footer - FHeaderLine * 0.2));
      p.drawText(QRectF(0, footer, FWidth, FHeaderLine), Qt::AlignLeft | Qt::AlignVCenter,
                 QDateTime::currentDateTime().toString("hh:mm:ss dd.MM.yyyy"));
      p.drawText(QRectF(0, footer, FWidth, FHeaderLine), Qt::AlignRight | Qt::AlignVCenter,
                 QString::asprintf("Page %d/%d", FPage, FPages));
    }
    return BodyTop();
  }

  double ColumnHeaders(double y) {
    if (FPainter != nullptr) {
      FPainter->setFont(FBold);
      for (int c = 0; c < kColumns; ++c)
        FPainter->drawText(QRectF(FColumnX[c], y, CellWidth(c), FLine), Qt::AlignLeft | Qt::AlignVCenter,
                           kReportColumnHeaders[c]);
      FPainter->setPen(QPen(Qt::gray, FLine / 16));
      FPainter->drawLine(QPointF(0, y + FLine * 1.1), QPointF(FWidth, y + FLine * 1.1));
      // The row text that follows is drawn with the painter's current pen, so the gray of the rule
      // must not stay set.
      FPainter->setPen(QPen(Qt::black, FLine / 16));
    }
    return y + FLine * 1.3;
  }

  QPdfWriter& FWriter;
  QString FFileName;
  QFont FBase, FBody, FBold;
  double FWidth = 0, FHeight = 0, FLine = 0, FHeaderLine = 0;
  std::array<double, kColumns> FColumnX{}, FColumnWidth{};
  // Refers to the exporter's list, which must stay unchanged until both passes are done.
  const std::vector<TCustomReport>& FRows;
  QPainter* FPainter = nullptr;
  int FPages = 0;
  int FPage = 1;
};

}  // namespace

bool TKXReportExportPDF::WriteOpening(const std::string& fileName) {
  FFileName = fileName;
  FRows.clear();
  return true;
}

// The index passed in is not used: rows are numbered by their place in FRows, so the order of the
// calls is the printed order.
bool TKXReportExportPDF::WriteReport(std::int32_t, const TCustomReport& report) {
  FRows.push_back(report);
  return true;
}

bool TKXReportExportPDF::WriteClosing() {
  QByteArray bytes;
  int pages = 0;
  double bookmarkY = 0;
  double pageHeight = 0;
  {
    // The inner block ends the painter, the writer and the buffer before the bytes are read below.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QPdfWriter writer(&buffer);
    writer.setTitle(kReportPdfCaption);
    writer.setCreator(kReportPdfCaption);
    // Landscape: the narrow columns hold their longest words.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 10, 12, 10),
                                     QPageLayout::Millimeter));
    writer.setResolution(600);
    TReportPages layout(writer, FFileName, FRows);
    pages = layout.Run(nullptr, 0, nullptr);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    layout.Run(&painter, pages, &bookmarkY);
    if (!painter.end()) return false;
    // The destination in PDF points from the page's bottom edge.
    const QPageLayout page = writer.pageLayout();
    const QRectF paint = page.paintRect(QPageLayout::Point);
    // Converts from units below the printable top to points above the page's bottom. At 600 units
    // per inch a bookmarkY of 1200 is 144 points; with a page 595 points high and a top margin of
    // 28, the result is 423.
    pageHeight = page.fullRect(QPageLayout::Point).height() - paint.top() - bookmarkY * 72.0 / writer.resolution();
  }
  FRows.clear();
  // Only a view into bytes, which therefore has to live until the write is done.
  const std::string_view pdf(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const std::string named = AddNamedDestination(pdf, kReportPdfBookmark, pageHeight);
  if (!named.empty()) return FDestinationFile.Write(named);
  // The pages are whole without it.
  DebugLog("rqv: Error in TKXReportExportPDF.CloseReportExport - cannot add the bookmark.");
  return FDestinationFile.Write(pdf.data(), static_cast<std::int64_t>(pdf.size()));
}

}  // namespace tessaly
