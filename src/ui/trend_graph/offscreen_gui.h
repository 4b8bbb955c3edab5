// COffscreenGui: what drawing text needs in a program without a window — a Qt GUI
// application object on the offscreen platform, so that fonts can be found with no display.
// Where the program has its application object already, this does nothing. Qt sets the
// locale from the environment when its application starts; the numeric locale is put back to
// "C", so that numbers keep their decimal point. Qt's own diagnostics (missing runtime
// folders and the like) are held back while it exists: a command's standard error carries
// only what the command says.
//
// Threads: construct and destroy on the thread that draws, once at a time.
#pragma once

#include <QGuiApplication>
#include <QtGlobal>
#include <memory>

class COffscreenGui {
 public:
  COffscreenGui();
  ~COffscreenGui();
  COffscreenGui(const COffscreenGui&) = delete;
  COffscreenGui& operator=(const COffscreenGui&) = delete;

 private:
  int argc_ = 3;
  char programName_[16] = "peloran";
  char platformOption_[16] = "-platform";
  char platformName_[16] = "offscreen";
  char* argv_[4] = {programName_, platformOption_, platformName_, nullptr};
  QtMessageHandler previousHandler_ = nullptr;
  std::unique_ptr<QGuiApplication> application_;
};
