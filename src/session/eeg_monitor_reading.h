// The EEG monitor's values as the closed-loop controller takes them in one second: the session
// reads them from its monitor into a plain value, so the controller needs no monitor.
//
// Threads: safe from any thread (the monitor's getters are).
#pragma once

#include "closedloop/eeg_reading.h"

class CEegMonitor;

// The reading of `monitor`; a null monitor reads as no monitor with no valid data.
EegReading ReadEegReading(const CEegMonitor* monitor);
