// The settings store the tests of serial lines and emulators give: the in-memory store, which
// keeps and reads back its values by the same rules as the user's settings file.
#pragma once

#include "platform/memory_settings_store.h"

namespace testing_support {

using FakeSettingsStore = platform::MemorySettingsStore;

}  // namespace testing_support
