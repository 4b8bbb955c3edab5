// peloran: the desktop program.
#include <QApplication>

#include "app/peloran_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CPeloranApp program(application);
  if (!program.InitInstance()) {
    return 1;
  }
  return QApplication::exec();
}
