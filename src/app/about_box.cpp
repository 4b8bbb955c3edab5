#include "app/about_box.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QIcon>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/version.h"

namespace {

QString FromStd(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// The file system root stands where the drive letter stood.
constexpr char kRootDrive = '/';

}  // namespace

std::string CAboutBox::CreditsText() {
  return "Peloran was written for clinical research in anaesthesia: target-controlled "
         "infusion with an effect-site model, closed-loop control from the BIS, and the "
         "recording of every monitor beside the patient.\r\n"
         "With thanks to the anaesthetists, nurses and engineers who tested it in the "
         "operating room.\r\n"
         "\r\n"
         "This version FEATURES: \r\n"
         "* Pump drivers: Graseby 3x00 and Fresenius Modular\r\n"
         "* EEG monitor: Aspect A-2000 & A-1000 (original version of A-1000)\r\n"
         "* anaesthesia monitor: Datex AS-3 monitor\r\n"
         "* analgesia index monitor: ANEMON-I\r\n"
         "\r\n"
         "Questions and reports: the Peloran research group of your department.";
}

std::string CAboutBox::ExtendedText() {
  return "Extended version information...\r\nHarvard pump control enabled. \r\n";
}

std::string CAboutBox::MemoryLine(std::uint64_t bytes) {
  char text[96];
  std::snprintf(text, sizeof text, "Available memory: %lu KB",
                static_cast<unsigned long>(bytes / 1024));
  return text;
}

std::string CAboutBox::DiskLine(std::optional<std::uint64_t> freeBytes, char drive) {
  if (!freeBytes) {
    return "Unavailable";
  }
  char text[128];
  std::snprintf(text, sizeof text, "Free space on drive: %lu KB Free on %c:",
                static_cast<unsigned long>(*freeBytes / 1024), drive);
  return text;
}

std::uint64_t CAboutBox::PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::optional<std::uint64_t> CAboutBox::FreeDiskBytes(const char* folder) {
  struct statvfs info {};
  if (statvfs(folder, &info) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

CAboutBox::CAboutBox(QWidget* parent)
    : QDialog(parent), credits_(new QLabel), memory_(new QLabel), disk_(new QLabel) {
  setWindowTitle(QStringLiteral("About peloran"));
  auto* layout = new QVBoxLayout(this);
  auto* icon = new QLabel;
  icon->setPixmap(QIcon(QStringLiteral(":/peloran.svg")).pixmap(48, 48));
  layout->addWidget(icon);
  layout->addWidget(new QLabel(QStringLiteral("Anaesthesia controller and monitor")));
  auto* version = new QLabel(
      QString::fromLatin1(kVersionText.data(), static_cast<qsizetype>(kVersionText.size())));
  version->setObjectName(QStringLiteral("version"));
  layout->addWidget(version);
  layout->addWidget(
      new QLabel(QStringLiteral("Written for research use only; not a medically "
                                "approved device.")));
  credits_->setText(FromStd(CreditsText()));
  credits_->setWordWrap(true);
  credits_->setFrameShape(QFrame::Panel);
  credits_->setMinimumWidth(420);
  layout->addWidget(credits_);
  memory_->setText(QString::fromStdString(MemoryLine(PhysicalMemoryBytes())));
  disk_->setText(QString::fromStdString(DiskLine(FreeDiskBytes("."), kRootDrive)));
  layout->addWidget(memory_);
  layout->addWidget(disk_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void CAboutBox::OnRightDoubleClick(const QPoint& position) {
  if (childAt(position) == credits_) {
    credits_->setText(FromStd(ExtendedText()));
  }
}

void CAboutBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    OnRightDoubleClick(event->position().toPoint());
    return;
  }
  QDialog::mouseDoubleClickEvent(event);
}
