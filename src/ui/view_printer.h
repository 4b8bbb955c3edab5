// CViewPrinter: printing of a session window — the form with its values and, once the session
// is configured, its trend graphs — on one landscape page, scaled to fit, under a heading that
// names the session. It keeps the printer and page chosen with "Print Setup..." for every later
// print and preview of the program.
//
// Threads: the user-interface thread only.
#pragma once

#include <QPrinter>
#include <QString>
#include <QWidget>

class CViewPrinter final {
 public:
  CViewPrinter();

  QPrinter& Printer() { return printer_; }
  // "P&rint Setup...": the page and printer dialog.
  void Setup(QWidget* parent);
  // "&Print...": the print dialog, then the page. False when cancelled or the printer failed.
  bool Print(QWidget& view, const QString& title, QWidget* parent);
  // "Print Pre&view": the page in a preview window, from which it can be printed.
  void Preview(QWidget& view, const QString& title, QWidget* parent);

  // Prints `view` under `title` on `printer`; false when the printer cannot start a page.
  static bool PrintTo(QWidget& view, const QString& title, QPrinter& printer);
  // Draws the page into `page` of `painter`'s device: the heading, then the view scaled to
  // fit below it with its proportions kept.
  static void PaintPage(QWidget& view, const QString& title, QPainter& painter, const QRect& page);
  // Draws the heading line of a printed page at the top of `page`; returns its height.
  static int PaintHeading(const QString& title, QPainter& painter, const QRect& page);

 private:
  QPrinter printer_;
};
