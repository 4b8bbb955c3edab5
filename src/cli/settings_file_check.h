// The check of a settings file named with --settings: a session run on defaults because its
// settings file was mistyped, is a folder or is some other file would run a patient nobody
// configured. Lenient where the store is lenient (comments, unknown sections), strict about
// what no settings file is.
//
// Threads: a pure function of the file.
#pragma once

#include <string>

namespace cli {

// Why `path` cannot serve as the settings file, or empty when it can. A missing file is fine
// only when `mayBeMissing`: the session will store its settings there, or takes nothing from
// it that decides the dose.
std::string SettingsFileProblem(const std::string& path, bool mayBeMissing);

}  // namespace cli
