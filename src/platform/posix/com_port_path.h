// Where the configuration's "Com1".."Com8" live on this computer.
//
// Threads: any thread (the environment must not be changed meanwhile).
#pragma once

#include <string>

#include "platform/settings_store.h"

namespace platform {

inline constexpr int kHighestComPort = 8;

// The device path of "Com<n>": the settings value "Ports"/"Com<n>" when it is set and not
// empty (the store may be null), else the environment variable PELORAN_COM<n> when set and not
// empty, else /dev/ttyS<n-1>. Empty for a number outside 1..8.
std::string ComPortPath(int n, const SettingsStore* store);

}  // namespace platform
