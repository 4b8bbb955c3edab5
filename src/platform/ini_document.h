// The settings file's text as sections of named values, parsed leniently and written back in
// one canonical layout (names and values escaped as ini_text_escaping.h says).
//
// Reading passes over what it does not understand, a line at a time: comments (';' or '#'
// first), lines without '=', lines longer than kMaxLineBytes, entries before the first section
// header, and every entry under a header that could not be read (so a damaged header never
// moves its values into the section above). A text holding a NUL byte is damaged as a whole
// (a crash on some file systems leaves blocks of zeros) and reads as an empty document.
// A section or value name that appears twice is merged: the later value wins.
//
// Threads: a plain value type without a lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniDocument {
 public:
  static constexpr std::size_t kMaxLineBytes = 16 * 1024;

  static IniDocument Parse(std::string_view text);

  // The value stored under section / name, or nullptr.
  const std::string* Find(std::string_view section, std::string_view name) const;

  // Sets or adds the value; an existing entry keeps its place in the file. False, and nothing
  // changed, when the section or the name is empty or the entry's line would be longer than a
  // reader accepts: either could not be read back.
  bool Set(std::string_view section, std::string_view name, std::string_view value);

  // The file text: a comment that explains the escapes, then every section with its values.
  std::string Serialize() const;

 private:
  struct Entry {
    std::string name;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  static constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

  std::size_t SectionIndex(std::string_view name);
  void Put(std::size_t section, std::string name, std::string value);
  // Reads one line under the section at `current`; returns the section of the next line.
  std::size_t ParseLine(std::string_view line, std::size_t current);

  std::vector<Section> sections_;
};

}  // namespace platform
