#include "app/recording_page.h"

#include <QFileInfo>
#include <algorithm>

#include "session/replay/track_file_reader.h"
#include "ui/trend_graph/trend_graph.h"
#include "ui/view_printer.h"
#include "ui/view_texts.h"

namespace {

// A graph laid out higher than a trend picture may be has the page's shape at no gain.
constexpr int kLargestGraphHeight = 4000;
constexpr int kSmallestGraphHeight = 100;

// The graph's height in drawing units for a body of the page's proportions.
int GraphHeightFor(const QRect& body) {
  const double height =
      static_cast<double>(CRecordingPage::kGraphWidth) * body.height() / std::max(1, body.width());
  return std::clamp(static_cast<int>(height), kSmallestGraphHeight, kLargestGraphHeight);
}

}  // namespace

int CRecordingPage::Load(const QString& path) {
  return recording_.Load(path.toStdString());
}

QString CRecordingPage::Heading(const QString& path, const platform::LocalDateTime& now) {
  return QFileInfo(path).fileName() + QStringLiteral("   ") +
         QString::fromStdString(view_text::DateAndTime(now));
}

void CRecordingPage::PaintPage(const QString& heading, QPainter& painter, const QRect& page) const {
  const int headingHeight = CViewPrinter::PaintHeading(heading, painter, page);
  const QRect body(page.left(), page.top() + headingHeight, page.width(),
                   page.height() - headingHeight);
  if (body.isEmpty()) {
    return;
  }
  CTrendGraph graph;
  graph.SetTimeWindow(TrendWindow{.length_s = 0, .end_s = std::nullopt});
  if (!graph.CreateGraphWindow(recording_, QRect(0, 0, kGraphWidth, GraphHeightFor(body)))) {
    return;
  }
  const QSize laidOut = graph.WindowRect().size();
  const double scale = std::min(static_cast<double>(body.width()) / laidOut.width(),
                                static_cast<double>(body.height()) / laidOut.height());
  painter.save();
  painter.translate(body.topLeft());
  painter.scale(scale, scale);
  painter.setClipRect(graph.WindowRect());
  graph.DrawTrendsDirect(painter, false);
  painter.restore();
}

bool CRecordingPage::PrintTo(const QString& heading, QPrinter& printer) const {
  // The trend panes are wider than they are high, as on the session window's printed page.
  printer.setPageOrientation(QPageLayout::Landscape);
  QPainter painter;
  if (!painter.begin(&printer)) {
    return false;
  }
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  PaintPage(heading, painter, QRect(QPoint(0, 0), page.size()));
  return painter.end();
}
