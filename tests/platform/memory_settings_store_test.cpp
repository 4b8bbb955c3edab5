/*
 * Exercises a settings store held in memory, which keeps each value as text under a section and a
 * name and logs the writes it accepts and the keys it is asked for. SetInt and SetText feed the
 * same values and the same write log, while GetInt parses the text on the way out and falls back
 * to the caller's default. The tests cover the order of the logs, refused writes and use from
 * several threads at once.
 */
#include "platform/memory_settings_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::MemorySettingsStore;
using platform::SettingsKey;
using platform::SettingsWrite;

TEST(MemorySettingsStoreTest, WriteLogKeepsEveryAcceptedWriteInOrder) {
  MemorySettingsStore store;
  EXPECT_TRUE(store.SetInt("System", "InitConc", 345));
  EXPECT_TRUE(store.SetText("Path", "Default", "c:\\"));
  EXPECT_TRUE(store.SetInt("Time seconds constant", "BIS samples", -13028));
  EXPECT_TRUE(store.SetInt("System", "InitConc", 450));
  // An empty name and a text holding NUL are refused, and neither reaches the log below. The
  // explicit length 3 keeps the NUL and the b; built from the bare literal, the string would end
  // after a.
  EXPECT_FALSE(store.SetText("Operator", "", "nobody"));
  EXPECT_FALSE(store.SetText("Operator", "Name", std::string("a\0b", 3)));

  EXPECT_EQ(store.WriteLog(), (std::vector<SettingsWrite>{
                                  {"System", "InitConc", "345"},
                                  {"Path", "Default", "c:\\"},
                                  {"Time seconds constant", "BIS samples", "-13028"},
                                  {"System", "InitConc", "450"},
                              }));
  // The write log without its values: a key written twice is listed twice.
  EXPECT_EQ(store.WrittenKeys(), (std::vector<SettingsKey>{{"System", "InitConc"},
                                                           {"Path", "Default"},
                                                           {"Time seconds constant", "BIS samples"},
                                                           {"System", "InitConc"}}));
  // Values keeps only the latest text per key, so four accepted writes to three keys leave three
  // entries, with 450 in place of 345.
  EXPECT_EQ(store.Stored("System", "InitConc"), "450");
  EXPECT_EQ(store.Values().size(), 3u);
}

TEST(MemorySettingsStoreTest, ReadsAreLoggedInOrderHitOrMiss) {
  MemorySettingsStore store;
  store.SetInt("Drugs", "ID", 4);
  // Drops the log entry of the setup write, so that the empty write log at the end proves that
  // reads add nothing to it. The stored value survives, as the next read shows.
  store.ClearLogs();
  EXPECT_EQ(store.GetInt("Drugs", "ID", 1), 4);
  EXPECT_EQ(store.GetInt("Drugs", "KineticSet", 1), 1);
  EXPECT_EQ(store.GetText("Drugs", "ExtFileName", ""), "");
  // Stored looks at a value without logging a read, which is why ID appears only once in ReadKeys.
  EXPECT_EQ(store.Stored("Drugs", "ID"), "4");
  EXPECT_EQ(store.ReadKeys(),
            (std::vector<SettingsKey>{
                {"Drugs", "ID"}, {"Drugs", "KineticSet"}, {"Drugs", "ExtFileName"}}));
  EXPECT_TRUE(store.WriteLog().empty());
}

// The same text-to-number rules as the settings file, so code tested on memory behaves as on
// disk.
TEST(MemorySettingsStoreTest, ValuesAreTextReadByTheFileRules) {
  MemorySettingsStore store;
  store.SetText("System", "Mode", "2");
  // One more than the largest int32, 2147483647, so it gives no number and GetInt returns the
  // default 3, just as it does for a word.
  store.SetText("System", "TooBig", "2147483648");
  store.SetText("System", "Word", "two");
  // Written as a subtraction because 2147483648 does not fit in an int and the minus sign is
  // applied only afterwards.
  store.SetInt("System", "Min", -2147483647 - 1);
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 2);
  EXPECT_EQ(store.GetInt("System", "TooBig", 3), 3);
  EXPECT_EQ(store.GetInt("System", "Word", 3), 3);
  EXPECT_EQ(store.GetText("System", "Min", ""), "-2147483648");
  EXPECT_EQ(store.GetText("Nowhere", "Nothing", "c:\\"), "c:\\");
}

TEST(MemorySettingsStoreTest, RefusedWritesChangeNothing) {
  MemorySettingsStore store;
  store.SetInt("System", "Mode", 4);
  store.RefuseWrites(true);
  EXPECT_FALSE(store.SetInt("System", "Mode", 1));
  EXPECT_FALSE(store.SetText("Operator", "Name", "x"));
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 4);
  // Only the setup write is logged; the two refused ones left no trace.
  EXPECT_EQ(store.WriteLog().size(), 1u);
  store.RefuseWrites(false);
  EXPECT_TRUE(store.SetInt("System", "Mode", 1));
}

TEST(MemorySettingsStoreTest, WritesFromSeveralThreadsAreAllKept) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 200;
  MemorySettingsStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The store
    // is shared by reference and outlives them, since they are joined below.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kWrites; ++i) {
        store.SetInt("T" + std::to_string(t), std::to_string(i), i);
        store.GetInt("T" + std::to_string(t), std::to_string(i), -1);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Each thread writes to a section of its own, so all 4 * 200 = 800 keys differ, and a write lost
  // to a race would leave fewer than 800 in the log or the values.
  EXPECT_EQ(store.WriteLog().size(), static_cast<std::size_t>(kThreads * kWrites));
  EXPECT_EQ(store.Values().size(), static_cast<std::size_t>(kThreads * kWrites));
  EXPECT_EQ(store.GetInt("T3", "199", -1), 199);
}

}  // namespace
