// CAboutBox: "About peloran" — the program's icon, purpose, version text, maker's notice and
// credits, with the machine's memory and the free space of the drive the program runs from.
// A right-button double-click on the credits shows the extended version information.
//
// Threads: the user-interface thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <cstdint>
#include <optional>
#include <string>

class CAboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutBox(QWidget* parent = nullptr);

  static std::string CreditsText();
  static std::string ExtendedText();
  // "Available memory: %lu KB" of `bytes` of physical memory.
  static std::string MemoryLine(std::uint64_t bytes);
  // "Free space on drive: %lu KB Free on %c:", or "Unavailable" without an answer.
  static std::string DiskLine(std::optional<std::uint64_t> freeBytes, char drive);
  // The machine's physical memory and the free space of the current folder's file system.
  static std::uint64_t PhysicalMemoryBytes();
  static std::optional<std::uint64_t> FreeDiskBytes(const char* folder);

  QLabel* Credits() const { return credits_; }
  QLabel* Memory() const { return memory_; }
  QLabel* Disk() const { return disk_; }
  // The right-button double-click at `position` (box coordinates).
  void OnRightDoubleClick(const QPoint& position);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QLabel* credits_;
  QLabel* memory_;
  QLabel* disk_;
};
