#include "ui/trend_graph/offscreen_gui.h"

#include <clocale>
#include <cstdio>

namespace {

// Only what ends or breaks the drawing (a missing platform plugin, say) gets through.
void HoldBack(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "Qt: %s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

COffscreenGui::COffscreenGui() {
  if (QGuiApplication::instance() != nullptr) {
    return;
  }
  previousHandler_ = qInstallMessageHandler(HoldBack);
  application_ = std::make_unique<QGuiApplication>(argc_, argv_);
  std::setlocale(LC_NUMERIC, "C");
}

COffscreenGui::~COffscreenGui() {
  if (application_ != nullptr) {
    application_.reset();
    qInstallMessageHandler(previousHandler_);
  }
}
