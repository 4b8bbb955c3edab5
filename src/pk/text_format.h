// printf-style formatting into a string, checked by the compiler against its arguments and
// never cut short: the pharmacokinetic layer's report lines, summaries and refusals.
#pragma once

#include <string>

namespace pk_text {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace pk_text
