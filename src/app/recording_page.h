// CRecordingPage: the printed page of a recording — its trend graphs over the whole session,
// compressed to the page's width as `peloran-cli plot --all` draws them, under the heading a
// printed session window has (the recording's file name and the time of printing), on one
// landscape page. The desktop's print request for a .plr file prints it with no session window.
//
// The graphs are drawn as lines and text (not a picture) at a fixed width and scaled onto the
// page, so that a printer's resolution costs no memory.
//
// Threads: the user-interface thread only (fonts and painting).
#pragma once

#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QString>

#include "platform/clock.h"
#include "ui/trend_graph/recorded_trend.h"

class CRecordingPage final {
 public:
  // The width in drawing units the graphs are laid out for, before they are scaled to the page.
  static constexpr int kGraphWidth = 1600;

  // Reads the recording at `path`: TrackFileReader::kOk, or the reader's code why it cannot
  // be read. Damaged lines are skipped and counted in Recording().
  int Load(const QString& path);
  const CRecordedTrend& Recording() const { return recording_; }

  // "case.plr   30/12/2026 - 21:40:05": the file name, three blanks, the time of printing.
  static QString Heading(const QString& path, const platform::LocalDateTime& now);

  // Draws the heading and, below it, the trend graphs filling the rest of `page`.
  void PaintPage(const QString& heading, QPainter& painter, const QRect& page) const;
  // Prints the page on `printer` in landscape; false when the printer cannot start or finish it.
  bool PrintTo(const QString& heading, QPrinter& printer) const;

 private:
  CRecordedTrend recording_;
};
