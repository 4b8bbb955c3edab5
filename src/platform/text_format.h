// Text helpers of every layer. Format: printf-style formatting into a string, checked by the
// compiler against its arguments and never cut short (report lines, summaries, refusals and
// view texts). Trimmed: a text without the blanks around it, where each reader says which
// characters count as blanks.
#pragma once

#include <string>
#include <string_view>

namespace text_format {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// `text` without the leading and trailing characters of `blanks`; empty when it holds nothing
// else.
std::string_view Trimmed(std::string_view text, std::string_view blanks);

}  // namespace text_format
