// Lets a test make the operating system refuse writes beyond a file size, as a full disk
// does: writes stop at the limit, part of the last one included. The limit holds for the
// whole test process until the object goes.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace testing_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uintmax_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    // Without this the process would end at the first write beyond the limit.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() { Lift(); }

  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool active() const { return active_; }

  void Lift() {
    if (active_) {
      setrlimit(RLIMIT_FSIZE, &previous_);
      std::signal(SIGXFSZ, previousHandler_);
      active_ = false;
    }
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool active_ = false;
};

}  // namespace testing_support
