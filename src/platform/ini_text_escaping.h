// The escaping of names and values in the settings file. Every byte but NUL survives a write
// and a read exactly, while the file stays readable and editable by a person:
//
//   \\   a backslash          (so the default path "c:\" is written c:\\)
//   \t   a TAB                (the Hill-curve value strings are TAB-separated)
//   \n   a line feed
//   \r   a carriage return
//   \s   a blank at the very start or end of a name or value (blanks inside stay as they are;
//        blanks and TABs around names and values are layout, so hand-edited files may use
//        "name = value")
//   \xHH any other control byte (01-1F, 7F), and in value names a '=' anywhere or a
//        '[', ';' or '#' in first place, so a name never reads as a separator, a section
//        header or a comment. Section names need no more than the common escapes.
//
// Bytes 80-FF are written as they are (UTF-8 names stay readable). When reading, a backslash
// that starts none of these sequences (and "\x00") is kept as a plain backslash.
//
// Threads: pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string EscapeIniSectionName(std::string_view name);
std::string EscapeIniValueName(std::string_view name);
std::string EscapeIniValue(std::string_view value);

std::string UnescapeIni(std::string_view text);

}  // namespace platform
