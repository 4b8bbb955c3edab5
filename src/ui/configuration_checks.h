// The configuration dialog's rules that need no window: the file name it proposes from the
// patient's name and the date, the cleaning of a file name, and the checks "Start" makes, in
// the order the anaesthetist meets their messages.
//
// Threads: pure functions; any thread.
#pragma once

#include <string>

#include "platform/clock.h"
#include "settings/session_configuration.h"

namespace configuration_checks {

inline constexpr std::size_t kMaxPatientNameLength = 99;

// Cut at the first "."; without blanks, tabs, line breaks and ! & ( ) + , - / : ; = ? \ ^ { | } ~
// and @; the micro signs 0xB5 and 0xF9 become "u", 0xE8 and 0xE9 "e".
std::string CleanFileName(const std::string& name);
// The patient name (at most 99 characters) followed by the date "%04d%02d%02d", cleaned.
std::string ProposeFileName(const std::string& patientName, const platform::LocalDateTime& date);

// The message of the first check that fails, or an empty text: age, weight, height, time
// increment, store interval, the Harvard syringe, the initial concentration, the BIS target in
// closed loop, the pump id of an Alaris or Fresenius pump.
std::string FirstProblem(const settings::SessionConfiguration& configuration);

// " file exists. Overwrite? " and the access message, after the session file's path.
std::string OverwriteQuestion(const std::string& path);
std::string AccessProblem(const std::string& path);

}  // namespace configuration_checks
