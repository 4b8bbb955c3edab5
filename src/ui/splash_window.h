// CSplashWindow: the start-up picture, a borderless window shown for at most 750 ms when the
// program starts. Any key or mouse press while it shows closes it, and that press goes no
// further, so a click meant to dismiss the picture never reaches a control beneath it.
//
// Threads: the user-interface thread only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class CSplashWindow final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 317;
  static constexpr int kShowMs = 750;

  CSplashWindow();

  void EnableSplash(bool enable) { enabled_ = enable; }
  // Shows the picture centred over `parent` when enabled and none is shown.
  void ShowSplash(QWidget* parent);
  bool IsShown() const { return window_ != nullptr; }
  // The application's message filter: true when the event was consumed.
  bool eventFilter(QObject* watched, QEvent* event) override;

  static QPixmap Picture();

 private:
  void CloseSplash();

  bool enabled_ = false;
  QPointer<QWidget> window_;
  QPointer<QWidget> parent_;
  QTimer timer_;
};
