// The text form in which the settings keep the closed-loop priors: one Hill curve's starting
// values as five TAB-separated numbers (C0, gamma, E0, Emax, ke0, printed "%f"), and its prior
// variances as six (the same five, then the variance of the samples). The text order differs
// from the table's columns (1 C0, 2 gamma, 3 Emax, 4 ke0, 5 E0): E0 comes third.
//
// Reading takes the numbers from the start of the text until one is missing or unusable; the
// entries of the missing and unusable numbers and of all after them keep their values, so a
// short or damaged text never puts anything but the numbers it really holds into a table.
// Unusable: not a number, infinite or not a number (nan), beyond single precision, and for a
// variance anything but a positive value (the Bayes fit divides by it).
//
// Threads: pure functions on the caller's data, safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "pk/hill_parameters.h"

namespace settings {

// Fills the starting values of `row` from `text`; returns how many numbers were taken (0..5).
int ReadHillValues(std::string_view text, HillParameters& row);

// Fills the prior variances of `row` and then `sampleVariance` from `text`; returns how many
// numbers were taken (0..6).
int ReadHillVariances(std::string_view text, HillParameters& row, float& sampleVariance);

std::string FormatHillValues(const HillParameters& row);
std::string FormatHillVariances(const HillParameters& row, float sampleVariance);

}  // namespace settings
