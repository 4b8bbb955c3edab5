#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pk/hill_parameters.h"
#include "pk/pk_model.h"
#include "platform/memory_settings_store.h"
#include "platform/system_mode.h"
#include "settings/session_configuration.h"
#include "settings/settings_io.h"

namespace {

// A stored prior that does not read as numbers is named, and a session that saves its
// settings leaves its text as it stands; a readable one is saved as before.
TEST(UnreadablePriorsTest, APriorThatDoesNotReadAsNumbersIsNamedAndNeverSavedOver) {
  platform::MemorySettingsStore store;
  store.SetText("CLStartBIS", "Values", "nan\tnan\tnan\tnan\tnan");
  store.SetText("CLStartNIBP", "Values", "1.5\t2.5\t95.0\t80.0\t0.3");
  CPkModel model;
  settings::SessionConfiguration configuration;
  ClosedLoopTables tables;
  settings::ReadSettings(store, system_mode::kReal, model, configuration, tables);
  EXPECT_EQ(configuration.unreadablePriors, std::vector<std::string>{"CLStartBIS Values"});

  configuration.bayes = true;
  settings::WriteSettings(store, system_mode::kReal, model, configuration, tables);
  EXPECT_EQ(store.Stored("CLStartBIS", "Values"), "nan\tnan\tnan\tnan\tnan");
  EXPECT_EQ(store.Stored("CLStartNIBP", "Values"),
            "1.500000\t2.500000\t95.000000\t80.000000\t0.300000");
}

}  // namespace
