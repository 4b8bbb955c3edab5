#include "cli/session_summary.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "session/files/data_file.h"

namespace cli {

namespace {

// The checksummed-file header line, the column names and the units precede the data lines.
constexpr std::size_t kHeaderLines = 3;

std::size_t CountLineBreaks(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::size_t breaks = 0;
  for (auto it = std::istreambuf_iterator<char>(file); it != std::istreambuf_iterator<char>();
       ++it) {
    breaks += *it == '\n' ? 1 : 0;
  }
  return breaks;
}

std::string Line(const char* format, double value, const std::string& unit) {
  char text[128];
  std::snprintf(text, sizeof text, format, value, unit.c_str());
  return text;
}

std::string ClosedLoopLines(const ClosedLoopSummary& c) {
  std::string text = std::string("Closed loop: ") + (c.closedLoopOn ? "on" : "off") + "\n";
  char line[128];
  if (c.finalBis) {
    std::snprintf(line, sizeof line, "Final BIS: %.1f (target %.0f)\n", *c.finalBis, c.bisTarget);
  } else {
    std::snprintf(line, sizeof line, "Final BIS: none (target %.0f)\n", c.bisTarget);
  }
  text += line;
  text += "BIS first within 5 of its target: ";
  text += c.firstWithinBandSecond ? "second " + std::to_string(*c.firstWithinBandSecond) : "never";
  return text + "\n";
}

}  // namespace

DataLineCount CountDataLines(const std::string& path) {
  DataLineCount count;
  CDataFile file;
  if (file.Open(path, true, false, false, true) != CDataFile::kOk) {
    return count;
  }
  count.readable = true;
  std::size_t good = 0;
  std::string line;
  while (file.ReadLine(line) == CDataFile::kOk) {
    ++good;
  }
  file.Close();
  // The checksummed header line was read by Open; column names and units come next.
  const std::size_t headerAfterOpen = kHeaderLines - 1;
  count.lines = good > headerAfterOpen ? good - headerAfterOpen : 0;
  const std::size_t onDisk = CountLineBreaks(path);
  const std::size_t passed = good + 1;
  count.damaged = onDisk > passed ? onDisk - passed : 0;
  return count;
}

std::string FormatSummary(const SessionSummary& s) {
  std::string text;
  text += s.mode + " session: " + std::to_string(s.sessionSeconds) + " s of session time\n";
  text += Line("Final plasma concentration: %.2f %s\n", s.plasmaConcentration, s.concentrationUnit);
  text += Line("Final effect-site concentration: %.2f %s\n", s.effectConcentration,
               s.concentrationUnit);
  text += Line("Total volume: %.2f %s\n", s.volumeMl, "ml");
  text += Line("Total amount: %.2f %s\n", s.amount, s.amountUnit);
  if (s.closedLoop) {
    text += ClosedLoopLines(*s.closedLoop);
  }
  if (s.dataLines.readable) {
    text += "Data lines written: " + std::to_string(s.dataLines.lines) + "\n";
    if (s.dataLines.damaged > 0) {
      text += "Data lines failing the checksum: " + std::to_string(s.dataLines.damaged) + "\n";
    }
  } else {
    text += "Data lines written: none (the session data file cannot be read)\n";
  }
  text += "Session files: " + s.basePath + ".plr, .err, .pk\n";
  return text;
}

}  // namespace cli
