// The files a session writes under its base name, and the check that none of them is a file
// the session (or a replay running beside it) reads. A session data file replaced by its own
// recalculation is a recording lost, so this is checked before anything is opened and no
// --overwrite lifts it.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace cli {

// The recording's name without the extension of its file name: its PK report is this + ".pk".
std::string RecordingBase(const std::string& recordingPath);

// base + ".plr", ".err", ".pk" and every monitor's data and dump file.
std::vector<std::string> SessionOutputFiles(const std::string& base);

// Whether `a` and `b` name the same file: the same file on disk when both exist, else the
// same path once made absolute and normal.
bool SameFile(const std::string& a, const std::string& b);

// The refusal for the first output of the session `base` that is one of `inputs`, that is
// there but no plain file (a pipe, a device, a folder, a symbolic link) or that a running
// replay reads; empty when every output may be written.
std::string OutputRefusal(const std::string& base, std::span<const std::string> inputs);

}  // namespace cli
