#include "platform/posix/com_port_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/posix/termios_serial_line_provider.h"
#include "testing/fake_settings_store.h"

namespace {

using platform::ComPortPath;

// Sets PELORAN_COM<n> for the life of the test and removes it afterwards.
class ScopedComVariable {
 public:
  ScopedComVariable(int n, const char* value) : name_("PELORAN_COM" + std::to_string(n)) {
    setenv(name_.c_str(), value, 1);
  }
  ~ScopedComVariable() { unsetenv(name_.c_str()); }
  ScopedComVariable(const ScopedComVariable&) = delete;
  ScopedComVariable& operator=(const ScopedComVariable&) = delete;

 private:
  std::string name_;
};

TEST(ComPortPathTest, DefaultsToTheSerialDeviceOfTheSameNumber) {
  testing_support::FakeSettingsStore store;
  EXPECT_EQ(ComPortPath(1, &store), "/dev/ttyS0");
  EXPECT_EQ(ComPortPath(8, nullptr), "/dev/ttyS7");
}

TEST(ComPortPathTest, SettingOutranksEnvironmentWhichOutranksDefault) {
  testing_support::FakeSettingsStore store;
  ScopedComVariable variable(3, "/dev/ttyUSB0");
  EXPECT_EQ(ComPortPath(3, &store), "/dev/ttyUSB0");
  EXPECT_EQ(ComPortPath(3, nullptr), "/dev/ttyUSB0");

  store.SetText("Ports", "Com3", "/dev/pts/7");
  EXPECT_EQ(ComPortPath(3, &store), "/dev/pts/7");
  // Other ports and other sections are not affected.
  EXPECT_EQ(ComPortPath(4, &store), "/dev/ttyS3");
  store.SetText("Serials", "Com4", "/dev/wrong");
  EXPECT_EQ(ComPortPath(4, &store), "/dev/ttyS3");
}

TEST(ComPortPathTest, EmptyValuesCountAsUnset) {
  testing_support::FakeSettingsStore store;
  store.SetText("Ports", "Com2", "");
  ScopedComVariable variable(2, "");
  EXPECT_EQ(ComPortPath(2, &store), "/dev/ttyS1");
}

TEST(ComPortPathTest, NumbersOutsideOneToEightHaveNoDevice) {
  testing_support::FakeSettingsStore store;
  store.SetText("Ports", "Com9", "/dev/ttyS8");
  store.SetText("Ports", "Com0", "/dev/ttyS0");
  EXPECT_EQ(ComPortPath(0, &store), "");
  EXPECT_EQ(ComPortPath(9, &store), "");
  EXPECT_EQ(ComPortPath(-1, &store), "");

  platform::TermiosSerialLineProvider lines(&store);
  EXPECT_EQ(lines.CreateLine(0), nullptr);
  EXPECT_EQ(lines.CreateLine(9), nullptr);
  EXPECT_NE(lines.CreateLine(1), nullptr);
}

}  // namespace
