#include "cli/recording_read_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace cli {

RecordingReadLock::RecordingReadLock(std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
      continue;
    }
    if (flock(descriptor, LOCK_SH | LOCK_NB) == 0) {
      descriptors_.push_back(descriptor);
    } else {
      close(descriptor);
    }
  }
}

RecordingReadLock::~RecordingReadLock() {
  for (const int descriptor : descriptors_) {
    close(descriptor);
  }
}

// Opened without waiting, so that a named pipe in the place of a file cannot hold the command.
bool RecordingReadLock::IsReadByReplay(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    return false;
  }
  int locked = 0;
  do {
    locked = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  const bool held = locked != 0 && errno == EWOULDBLOCK;
  close(descriptor);  // closing releases the probe's own lock
  return held;
}

}  // namespace cli
