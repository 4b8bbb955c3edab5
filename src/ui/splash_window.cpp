#include "ui/splash_window.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "platform/version.h"

CSplashWindow::CSplashWindow() {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { CloseSplash(); });
}

QPixmap CSplashWindow::Picture() {
  QPixmap picture(kWidth, kHeight);
  picture.fill(QColor(0, 64, 96));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont title = painter.font();
  title.setPointSize(36);
  title.setBold(true);
  painter.setFont(title);
  painter.drawText(QRect(0, 60, kWidth, 80), Qt::AlignCenter, QStringLiteral("PELORAN"));
  QFont small = painter.font();
  small.setPointSize(12);
  small.setBold(false);
  painter.setFont(small);
  painter.drawText(QRect(0, 150, kWidth, 30), Qt::AlignCenter,
                   QStringLiteral("Anaesthesia controller and monitor"));
  painter.drawText(
      QRect(0, 190, kWidth, 30), Qt::AlignCenter,
      QString::fromLatin1(kVersionText.data(), static_cast<qsizetype>(kVersionText.size())));
  return picture;
}

void CSplashWindow::ShowSplash(QWidget* parent) {
  if (!enabled_ || window_ != nullptr) {
    return;
  }
  parent_ = parent;
  auto* label = new QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
  label->setAttribute(Qt::WA_DeleteOnClose);
  label->setPixmap(Picture());
  label->setFixedSize(kWidth, kHeight);
  const QRect area = parent != nullptr && parent->isVisible() ? parent->geometry()
                     : label->screen() != nullptr             ? label->screen()->geometry()
                                                              : QRect(0, 0, kWidth, kHeight);
  label->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  window_ = label;
  label->show();
  // The constructor connected the timer to the close.
  timer_.start(kShowMs);
}

void CSplashWindow::CloseSplash() {
  timer_.stop();
  if (window_ != nullptr) {
    window_->close();
    window_ = nullptr;
  }
  if (parent_ != nullptr) {
    parent_->repaint();
  }
}

bool CSplashWindow::eventFilter(QObject* watched, QEvent* event) {
  if (window_ == nullptr) {
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
      CloseSplash();
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}
