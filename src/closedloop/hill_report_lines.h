// The texts of the Hill-curve estimation: the lines it appends to the PK report (which a replay
// reads back) and the questions it asks.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "closedloop/hill_sample_source.h"

namespace hill_report {

// Written before each variable's lines.
inline constexpr std::string_view kDataHeader =
    "\nRelativeTime(sec),Cplasma,sys,dia,mean,sef,medf,bis\n";

// "Estimated points:%d\n".
std::string EstimatedPointsLine(std::size_t count);

// The result of one minimiser ("amoebe", "powell") or the curve taken ("used"), without line
// break: "<label> <method>: c0 .., y .., enul .., emax .., keo ../sec, res ..", from the
// parameters p[1..5] and the objective value.
std::string FitLine(std::string_view label, std::string_view method, const float* p, float value);

// One sample: time, plasma concentration, NIBP systolic, diastolic and mean, SEF, MEF, BIS, then
// the fitted NIBP, SEF, MEF and BIS values, with a line break.
std::string DataLine(std::int32_t time, const std::array<float, kSampleValueCount>& values);

// The value entries for the lowest target of a variable.
std::string NoConvergencePrompt(std::string_view label);
std::string LowestTargetPrompt(std::string_view label, float lowest, float baseline);

}  // namespace hill_report
