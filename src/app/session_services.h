// What every session window of the program borrows: the clock, the per-user settings store,
// the serial lines and the services the sessions share. The application owns them; tests give
// a virtual clock and an in-memory store.
//
// Threads: the members follow their own rules (each is safe from any thread).
#pragma once

#include "platform/clock.h"
#include "platform/serial_line.h"
#include "platform/settings_store.h"
#include "session/process_services.h"

struct SessionServices {
  platform::Clock& clock;
  platform::SettingsStore& settings;
  platform::SerialLineProvider* lines;
  ProcessServices& shared;
};
