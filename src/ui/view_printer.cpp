#include "ui/view_printer.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <algorithm>

namespace {

// The heading's height as a share of the page's height.
constexpr double kHeadingShare = 0.05;
constexpr QSize kPreviewSize{1100, 760};

}  // namespace

CViewPrinter::CViewPrinter() : printer_(QPrinter::HighResolution) {
  // The form is wider than it is high.
  printer_.setPageOrientation(QPageLayout::Landscape);
}

void CViewPrinter::Setup(QWidget* parent) {
  QPageSetupDialog dialog(&printer_, parent);
  dialog.exec();
}

bool CViewPrinter::Print(QWidget& view, const QString& title, QWidget* parent) {
  QPrintDialog dialog(&printer_, parent);
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  return PrintTo(view, title, printer_);
}

void CViewPrinter::Preview(QWidget& view, const QString& title, QWidget* parent) {
  QPrintPreviewDialog dialog(&printer_, parent);
  // Large enough to read the page's values.
  dialog.resize(kPreviewSize);
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&view, &title](QPrinter* printer) { PrintTo(view, title, *printer); });
  dialog.exec();
}

bool CViewPrinter::PrintTo(QWidget& view, const QString& title, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) {
    return false;
  }
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  PaintPage(view, title, painter, QRect(QPoint(0, 0), page.size()));
  return painter.end();
}

int CViewPrinter::PaintHeading(const QString& title, QPainter& painter, const QRect& page) {
  const int headingHeight = std::max(1, static_cast<int>(page.height() * kHeadingShare));
  QFont heading = painter.font();
  heading.setPixelSize(std::max(1, headingHeight * 2 / 3));
  heading.setBold(true);
  painter.setFont(heading);
  painter.setPen(Qt::black);
  painter.drawText(QRect(page.left(), page.top(), page.width(), headingHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
  return headingHeight;
}

void CViewPrinter::PaintPage(QWidget& view, const QString& title, QPainter& painter,
                             const QRect& page) {
  const int headingHeight = PaintHeading(title, painter, page);
  const QSize form = view.size();
  if (form.isEmpty()) {
    return;
  }
  const QRect body(page.left(), page.top() + headingHeight, page.width(),
                   page.height() - headingHeight);
  const double scale = std::min(static_cast<double>(body.width()) / form.width(),
                                static_cast<double>(body.height()) / form.height());
  painter.save();
  painter.translate(body.topLeft());
  painter.scale(scale, scale);
  view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.restore();
}
