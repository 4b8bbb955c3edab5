// The program's version text: the first field of the session data file's column line, the
// title of every monitor file and the revision line of the PK report.
#pragma once

#include <string_view>

inline constexpr std::string_view kVersionText = "Version 3.28 -  19th of october 2001";
