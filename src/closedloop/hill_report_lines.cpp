#include "closedloop/hill_report_lines.h"

#include "pk/hill_parameters.h"
#include "platform/text_format.h"

namespace hill_report {

namespace {

using text_format::Format;

double At(const std::array<float, kSampleValueCount>& values, std::size_t position) {
  return values[position];
}

}  // namespace

std::string EstimatedPointsLine(std::size_t count) {
  return Format("Estimated points:%d\n", static_cast<int>(count));
}

std::string FitLine(std::string_view label, std::string_view method, const float* p, float value) {
  const std::string prefix = std::string(label) + " " + std::string(method) + ":";
  return Format(
      "%s c0 %5.2f, y %5.2f, enul %5.2f, emax %5.2f, keo %5.4f/sec, res %8.2f", prefix.c_str(),
      static_cast<double>(p[HillParameters::kC0]), static_cast<double>(p[HillParameters::kGamma]),
      static_cast<double>(p[HillParameters::kE0]), static_cast<double>(p[HillParameters::kEmax]),
      static_cast<double>(p[HillParameters::kKe0]), static_cast<double>(value));
}

std::string DataLine(std::int32_t time, const std::array<float, kSampleValueCount>& values) {
  return Format("%ld,%4.2f,%4.2f,%4.2f,%4.2f,%4.2f,%4.2f,%4.2f,%4.2f,%4.2f,%4.2f,%4.2f\n",
                static_cast<long>(time), At(values, 0), At(values, 6), At(values, 5), At(values, 1),
                At(values, 3), At(values, 4), At(values, 2), At(values, 12), At(values, 14),
                At(values, 15), At(values, 13));
}

std::string NoConvergencePrompt(std::string_view label) {
  const std::string name(label);
  return Format("%s gives no convergention for default values. Please enter lowest target",
                name.c_str());
}

std::string LowestTargetPrompt(std::string_view label, float lowest, float baseline) {
  const std::string name(label);
  return Format("Lowest target for %s %5.1f, baseline: %5.1f. Enter new lowest target or press OK",
                name.c_str(), static_cast<double>(lowest), static_cast<double>(baseline));
}

}  // namespace hill_report
