// Counting the lines of a checksummed file that fail their checksum. The session's reader
// skips them without a word, as a replay must; the command line says how many there were.
//
// Threads: a pure function of the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cli {

// The lines after the header line whose checksum does not match (a last line cut short
// counts), or nothing when the file cannot be read. Reads the file in pieces, so its length
// does not matter.
std::optional<std::size_t> CountDamagedLines(const std::string& path);

}  // namespace cli
