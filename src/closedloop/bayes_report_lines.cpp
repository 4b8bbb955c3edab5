#include "closedloop/bayes_report_lines.h"

#include <array>
#include <cstdio>

namespace {

using P = HillParameters;

// Wide enough for any float in these formats (%f of the largest float has 39 digits).
constexpr std::size_t kLineCapacity = 512;

}  // namespace

std::string FormatBayesReportLine(std::string_view name, std::int32_t time,
                                  const HillParameters& curve, float result, int level) {
  std::array<char, kLineCapacity> line{};
  std::snprintf(line.data(), line.size(),
                "BAYES___%.*s, %d, %5.2f, %5.2f, %5.2f, %5.2f, %5.4f, %8.2f, %d\n",
                static_cast<int>(name.size()), name.data(), static_cast<int>(time),
                static_cast<double>(curve[P::kC0]), static_cast<double>(curve[P::kGamma]),
                static_cast<double>(curve[P::kE0]), static_cast<double>(curve[P::kEmax]),
                static_cast<double>(curve[P::kKe0]), static_cast<double>(result), level);
  return line.data();
}

std::string FormatBayesInformationLine(std::string_view name, const HillParameters& curve,
                                       float result, int level) {
  std::array<char, kLineCapacity> line{};
  std::snprintf(line.data(), line.size(),
                "%.*s:  c0  %05.2f,  y  %05.2f, enul %05.2f, emax %05.2f,  keo  %05.4f/sec, "
                "\r\nres %8.2f, lev. %d",
                static_cast<int>(name.size()), name.data(), static_cast<double>(curve[P::kC0]),
                static_cast<double>(curve[P::kGamma]), static_cast<double>(curve[P::kE0]),
                static_cast<double>(curve[P::kEmax]), static_cast<double>(curve[P::kKe0]),
                static_cast<double>(result), level);
  return line.data();
}
