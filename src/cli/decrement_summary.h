// DecrementSummary: what a session's end (or the kinetics command's held target) leaves to
// wait for once the infusion stops — the context-sensitive half-time of the plasma
// concentration and the times for the plasma and the effect-site concentration to fall to the
// decrement value: the one given (--decrement-to), else the awakening concentration the
// catalogue states for the drug with its source.
//
// Threads: plain values and functions.
#pragma once

#include <optional>
#include <string>

#include "cli/option_reader.h"

class CPkModel;
struct PkState;

namespace cli {

struct DecrementSummary {
  std::string drug;               // "Propofol"
  std::string concentrationUnit;  // "ug/ml"
  double plasmaAtStop = 0;
  std::optional<double> halfTimeSeconds;
  // The value to fall to and where it came from; none when neither the options nor the
  // catalogue give one.
  std::optional<double> value;
  std::string valueSource;  // "--decrement-to", "awakening: Shafer, ..."
  std::optional<double> plasmaSeconds;
  std::optional<double> effectSeconds;
  bool hasEffectSite = false;
};

// From the initialised model and the state at the stop.
DecrementSummary SummariseDecrement(const CPkModel& model, const PkState& state,
                                    std::optional<double> decrementTo);

// "Context-sensitive half-time: ..." and "Decrement to ...: plasma ..., effect site ..." lines.
std::string FormatDecrement(const DecrementSummary& summary);

// --decrement-to: a concentration above 0 in the drug's unit; nothing when absent.
std::optional<double> ReadDecrementTo(OptionReader& reader);
// --infusate: syringe contents above 0; 0 (the drug's default) when absent. The drug's
// maximum is the configuration check's.
double ReadInfusate(OptionReader& reader);

}  // namespace cli
