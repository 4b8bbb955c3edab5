// Reading the last configuration from the per-user settings store before the configuration
// dialog opens, and writing the accepted configuration back.
//
// Stored values are outside input. Every integer is held to a range on reading; a value outside
// it (or one that is not a number, which the store already reads as missing) reads as its
// default, which is always the harmless choice: ports off, the simulated pump, bolus/infusion
// mode, the default patient. The ranges are those a session may start with
// (session_configuration.h), so a record read from any store passes ValidateConfiguration,
// except for the pump combinations the dialog asks the user to complete and the patient of a
// Calculation session (the recording's, as its PK report gave it):
//
//   "Drugs"/"ID" 0..19                         "Timers"/"DataStorage" 1..50 s
//   "Drugs"/"KineticSet" one of the drug's sets, else the drug's first set (0): the default 1
//       is not a set of every drug (the same holds for the set of a recording)
//   A recording's drug outside 0..19 is taken from the settings, as is a negative set.
//   "Patient"/"DefaultAge" 1..120, "DefaultHeight" 50..250, "DefaultWeight" 3..200
//   "System"/"Mode" 1..4, "InfusionRateUnits" 0..4, "BolusDoseUnits" 0..2
//   "System"/"InitConc" 0..1000000 (the drug's own range is the configuration check's)
//   "Targets"/"BIS" 30..100
//   "Time seconds constant"/"BIS samples", "NIBP samples" 1 ms or more
//   "Serials": ports 0..8, "PumpType" 0..4, "SyringeType" 0..3, "PumpID" 0..250, parities
//       0..2, "AspectType" 0..1, "AnemonSpeed" 0..4
//   booleans: 1 is on, anything else off
// Hill texts: see hill_value_text.h (an unusable number leaves its entry and all after it).
//
// Writing saturates a value beyond the 32-bit range and stores a value that is not a number as
// 0; the reader's ranges then catch it. A product within a millionth of a whole number of its
// stored unit is stored as that number, so 0.29 ug/ml is kept as 29 and not as 28.
//
// Threads: call from the session-start thread while no estimator uses the tables; the store
// serialises its own access.
#pragma once

#include <cstdint>

#include "pk/hill_parameters.h"
#include "platform/settings_store.h"
#include "settings/session_configuration.h"

class CPkModel;

namespace settings {

inline constexpr int kSettingsWritten = 0;
// The store refused at least one value; those keep their old values, all others were written.
// A number of its own: -21 is the session start's "a session file cannot be written".
inline constexpr int kSettingsNotStored = -22;

// Fills `configuration` and the starting-value rows, variance rows and sample variances of BIS
// (row 2) and NIBP (row 1) in `tables`. `runMode` is the session's run mode (system_mode.h):
// Simulation and Calculation configure no device; Calculation takes drug, set and patient from
// `model` as read from the recorded session's PK report. Otherwise the external kinetic file
// name is passed to `model`.
void ReadSettings(const platform::SettingsStore& store, std::uint32_t runMode, CPkModel& model,
                  SessionConfiguration& configuration, ClosedLoopTables& tables);

// Stores the accepted `configuration`, the external kinetic file name `model` holds and, when
// Bayes is chosen, the sample time constants and the BIS and NIBP priors of `tables`. Only a
// Real session stores the devices. A changed operator name marks the program-function help as
// not yet shown. Returns kSettingsWritten or kSettingsNotStored; no message is shown.
int WriteSettings(platform::SettingsStore& store, std::uint32_t runMode, const CPkModel& model,
                  const SessionConfiguration& configuration, const ClosedLoopTables& tables);

// Whether the program-function help has been shown to the stored operator.
bool ReadHelpShown(const platform::SettingsStore& store);
// Records that it has (or has not) been shown; false when the store refused the value.
bool SetReadHelp(platform::SettingsStore& store, bool shown);

}  // namespace settings
