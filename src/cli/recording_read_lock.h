// RecordingReadLock: a replay's hold on the files it reads. While a replay or a calculation
// runs, its recording and the recording's PK report carry a shared advisory lock (flock), so
// that a session started in another process can see that a file it would write is being read
// and refuse to replace it. The lock never keeps anybody from reading.
//
// Threads: construct and destroy on one thread; IsReadByReplay may run on any.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace cli {

class RecordingReadLock {
 public:
  // Takes the shared lock on every one of `paths` that can be opened; the others are skipped
  // (a missing file is the session's to report).
  explicit RecordingReadLock(std::span<const std::string> paths);
  ~RecordingReadLock();
  RecordingReadLock(const RecordingReadLock&) = delete;
  RecordingReadLock& operator=(const RecordingReadLock&) = delete;

  // Whether a running replay holds `path`: an exclusive lock cannot be had at once. A file
  // that does not exist or cannot be opened is read by nobody.
  static bool IsReadByReplay(const std::string& path);

 private:
  std::vector<int> descriptors_;
};

}  // namespace cli
