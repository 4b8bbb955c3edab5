// peloran: the desktop program.
#include <QApplication>
#include <optional>

#include "app/peloran_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CPeloranApp program(application);
  if (const std::optional<int> exitStatus = program.InitInstance()) {
    return *exitStatus;
  }
  return QApplication::exec();
}
