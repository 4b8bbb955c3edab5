// The session's file name as the configuration dialog proposes it: the patient's name followed
// by the date, cleaned of everything that does not belong in a file name.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace cli {

// Cut at the first "."; blanks, TABs, line breaks and ! & ( ) + , - / : ; = ? \ ^ { | } ~ @
// removed; 0xB5 and 0xF9 become "u", 0xE8 and 0xE9 "e".
std::string CleanFileName(std::string_view name);

// The patient name (up to 99 characters), cleaned, followed by the date as "%04d%02d%02d".
std::string ProposeFileName(std::string_view patientName, const platform::LocalDateTime& date);

}  // namespace cli
