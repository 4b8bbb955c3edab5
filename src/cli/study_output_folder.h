// The output folder of a study run or merge: made when it is missing (its parent must exist),
// refused when it is no folder, and refused when it holds the files of an earlier study unless
// they are to be replaced (--overwrite), as the session commands treat their files.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace cli {

// -1 when the study may write into `folder`, else the exit status after a message on `err`
// that begins with `prefix`.
int PrepareStudyFolder(const std::string& folder, bool overwrite, std::string_view prefix,
                       std::ostream& err);

}  // namespace cli
