// The texts the Bayesian estimator writes: the two header lines of its PK report section, one
// report line per adopted curve, and the information line shown in the session's view.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pk/hill_parameters.h"

inline constexpr std::string_view kBayesReportColumns =
    ",Time,C0,Gamma,E0,EMax,ke0,Totalresult,IterationLevel\n";
inline constexpr std::string_view kBayesReportUnits =
    ",seconds,ug/ml,gamma,%(mmHg),%(mmHg),1/s,Sum,Level\n";

// "BAYES___<name>, <time>, c0, gamma, E0, Emax, ke0, <result>, <level>\n".
std::string FormatBayesReportLine(std::string_view name, std::int32_t time,
                                  const HillParameters& curve, float result, int level);
// The two-line information text with the same values, for the session's prompt line.
std::string FormatBayesInformationLine(std::string_view name, const HillParameters& curve,
                                       float result, int level);
