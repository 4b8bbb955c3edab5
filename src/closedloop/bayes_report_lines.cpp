#include "closedloop/bayes_report_lines.h"

#include "files/line_number_format.h"

namespace {

using P = HillParameters;

// Room for a line of ordinary values; longer ones grow the string.
constexpr std::size_t kTypicalLine = 160;

}  // namespace

// "BAYES___%s, %d, %5.2f, %5.2f, %5.2f, %5.2f, %5.4f, %8.2f, %d\n"
std::string FormatBayesReportLine(std::string_view name, std::int32_t time,
                                  const HillParameters& curve, float result, int level) {
  using line_format::AppendFixed;
  std::string line;
  line.reserve(kTypicalLine);
  line += "BAYES___";
  line += name;
  line += ", ";
  line_format::AppendInteger(line, time);
  for (const int k : {P::kC0, P::kGamma, P::kE0, P::kEmax}) {
    line += ", ";
    AppendFixed(line, curve[k], 5, 2);
  }
  line += ", ";
  AppendFixed(line, curve[P::kKe0], 5, 4);
  line += ", ";
  AppendFixed(line, result, 8, 2);
  line += ", ";
  line_format::AppendInteger(line, level);
  line += '\n';
  return line;
}

// "%s:  c0  %05.2f,  y  %05.2f, enul %05.2f, emax %05.2f,  keo  %05.4f/sec, \r\nres %8.2f,
// lev. %d"
std::string FormatBayesInformationLine(std::string_view name, const HillParameters& curve,
                                       float result, int level) {
  using line_format::AppendFixedZeroPadded;
  std::string line;
  line.reserve(kTypicalLine);
  line += name;
  line += ":  c0  ";
  AppendFixedZeroPadded(line, curve[P::kC0], 5, 2);
  line += ",  y  ";
  AppendFixedZeroPadded(line, curve[P::kGamma], 5, 2);
  line += ", enul ";
  AppendFixedZeroPadded(line, curve[P::kE0], 5, 2);
  line += ", emax ";
  AppendFixedZeroPadded(line, curve[P::kEmax], 5, 2);
  line += ",  keo  ";
  AppendFixedZeroPadded(line, curve[P::kKe0], 5, 4);
  line += "/sec, \r\nres ";
  line_format::AppendFixed(line, result, 8, 2);
  line += ", lev. ";
  line_format::AppendInteger(line, level);
  return line;
}
