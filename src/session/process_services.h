// What every session of one program shares: the optimiser lock (one minimisation at a time in
// the whole program) and the memory of the last Hill baseline. The program (GUI or CLI)
// creates one ProcessServices at start-up and hands it to each session document it creates.
//
// Threads: both members are safe from any thread (see their headers).
#pragma once

#include "closedloop/hill_baseline.h"
#include "closedloop/optimiser_lock.h"

struct ProcessServices {
  COptimiserLock optimiserLock;
  CHillBaselineMemory baselineMemory;
};
