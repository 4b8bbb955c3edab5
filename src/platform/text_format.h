// printf-style formatting into a string, checked by the compiler against its arguments and
// never cut short: report lines, summaries, refusals and view texts of every layer.
#pragma once

#include <string>

namespace text_format {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace text_format
