#include "platform/ini_settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini_document.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::IniSettingsStore;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr std::int32_t kMissing = -999;
constexpr char kDefaultText[] = "<default>";

class IniSettingsStoreTest : public ::testing::Test {
 protected:
  // The folders above the file do not exist yet: the first write creates them.
  std::string FilePath() const {
    return (dir.path() / "config" / "Peloran" / "peloran.ini").string();
  }

  void PutFile(const std::string& bytes) {
    fs::create_directories(fs::path(FilePath()).parent_path());
    WriteFileBytes(FilePath(), bytes);
  }

  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(FilePath()).parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Permission bits do not stop root. Run as root, the part of a test that meets a refused
  // access runs in a child process that has given root up for the user nobody (65534), who owns
  // nothing here; `body` says whether every expectation held. An ordinary user runs it itself.
  bool AsOrdinaryUser(const std::function<bool()>& body) const {
    if (::geteuid() != 0) {
      return body();
    }
    for (fs::path folder = fs::path(FilePath()).parent_path(); folder != dir.path().parent_path();
         folder = folder.parent_path()) {
      ::chmod(folder.c_str(), 0755);
    }
    const pid_t child = ::fork();
    if (child == 0) {
      const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
      ::_exit(dropped && body() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

  TempDir dir;
};

TEST_F(IniSettingsStoreTest, IntegersRoundTripOverTheWholeRange) {
  IniSettingsStore store(FilePath());
  const std::vector<std::int32_t> values = {0, -1, 450, 13028, -2147483647 - 1, 2147483647};
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(store.SetInt("Numbers", "n" + std::to_string(i), values[i]));
  }
  const IniSettingsStore fresh(FilePath());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(fresh.GetInt("Numbers", "n" + std::to_string(i), kMissing), values[i]);
  }
  EXPECT_NE(ReadFileBytes(FilePath()).find("\nn4=-2147483648\nn5=2147483647\n"), std::string::npos);
}

TEST_F(IniSettingsStoreTest, TextsAndNamesRoundTripByteForByte) {
  std::string allBytes;
  for (int byte = 1; byte < 256; ++byte) {
    allBytes.push_back(static_cast<char>(byte));
  }
  struct Entry {
    std::string section;
    std::string name;
    std::string value;
  };
  const std::vector<Entry> entries = {
      {"Path", "Default", "c:\\"},
      {"CLStartNIBP", "Variances", "25.0\t1.0\t100.0\t100.0\t10.\t1000.0"},
      {"Time seconds constant", "BIS samples", "13028"},
      {"Operator", "Name", "  Dr. A = B [ward 3]  "},
      {"Operator", "Empty", ""},
      {"Odd", "[not a header]", "; not a comment"},
      {"Odd", "a=b", "x=y=z"},
      {"Odd", " edge ", "\\x41 is not A"},
      {"Odd", "#hash", "line 1\r\nline 2\n"},
      {" spaced [section] ", "\ttab\tname\t", "\t"},
      {"Odd", "every byte", allBytes},
  };
  IniSettingsStore store(FilePath());
  for (const auto& e : entries) {
    ASSERT_TRUE(store.SetText(e.section, e.name, e.value)) << e.name;
  }
  const IniSettingsStore fresh(FilePath());
  for (const auto& e : entries) {
    EXPECT_EQ(fresh.GetText(e.section, e.name, kDefaultText), e.value) << e.name;
  }
  const std::string file = ReadFileBytes(FilePath());
  EXPECT_NE(file.find("\n[Path]\nDefault=c:\\\\\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\n[Time seconds constant]\nBIS samples=13028\n"), std::string::npos);
  EXPECT_NE(file.find("\nName=\\s Dr. A = B [ward 3] \\s\n"), std::string::npos);
}

TEST_F(IniSettingsStoreTest, MissingAndUnusableValuesReadAsTheDefault) {
  const IniSettingsStore store(FilePath());
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 3);
  EXPECT_EQ(store.GetText("Path", "Default", "c:\\"), "c:\\");
  EXPECT_FALSE(fs::exists(FilePath())) << "reading never creates the file";

  PutFile(
      "[System]\nMode=4\nTooBig=2147483648\nTooSmall=-2147483649\nWord=four\nHalf=4.5\n"
      "Blank=\nSigned=+4\n");
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 4);
  for (const char* name : {"TooBig", "TooSmall", "Word", "Half", "Blank", "Signed", "Absent"}) {
    EXPECT_EQ(store.GetInt("System", name, kMissing), kMissing) << name;
  }
  EXPECT_EQ(store.GetInt("Other", "Mode", kMissing), kMissing);
  EXPECT_EQ(store.GetText("System", "Word", kDefaultText), "four");
  EXPECT_EQ(store.GetText("System", "Blank", kDefaultText), "");
}

struct LenientCase {
  const char* what;
  std::string file;
  std::optional<std::string> a;  // [S] a
  std::optional<std::string> b;  // [S] b
};

TEST_F(IniSettingsStoreTest, HandEditedAndPartlyDamagedFilesKeepWhatCanBeRead) {
  const std::string hugeLine = "b=" + std::string(platform::IniDocument::kMaxLineBytes, 'x');
  const std::vector<LenientCase> cases = {
      {"layout blanks and CR LF", "  [ S ]  \r\n  a  =  1 2  \r\n\tb\t=\t\\s\r\n", "1 2", " "},
      {"comments", "; [S]\n[S]\n# a=0\n;b=0\na=1\n", "1", std::nullopt},
      {"no section header", "a=1\nb=2\n", std::nullopt, std::nullopt},
      {"entries before the first header", "a=0\n[S]\nb=2\n", std::nullopt, "2"},
      {"lines without a separator", "[S]\ngarbage\na=1\n=5\n", "1", std::nullopt},
      {"a broken header drops its entries", "[S]\na=1\n[S\nb=2\n", "1", std::nullopt},
      {"a huge line is passed over", "[S]\na=1\n" + hugeLine + "\n", "1", std::nullopt},
      {"a huge header drops its entries",
       "[S]\na=1\n[" + std::string(platform::IniDocument::kMaxLineBytes, 'S') + "]\nb=2\n", "1",
       std::nullopt},
      {"repeated names: the later wins", "[S]\na=1\n[T]\na=9\n[S]\na=3\nb=2\n", "3", "2"},
      {"no final line feed", "[S]\na=1", "1", std::nullopt},
      {"a NUL byte damages the whole file", std::string("[S]\na=1\nb=\0\n", 11), std::nullopt,
       std::nullopt},
      {"binary garbage", "\x89PNG\r\n\x1A\n\xFF\xFE[S]=\x01\x02\n\x80\x81", std::nullopt,
       std::nullopt},
  };
  const IniSettingsStore store(FilePath());
  for (const auto& c : cases) {
    PutFile(c.file);
    EXPECT_EQ(store.GetText("S", "a", kDefaultText), c.a.value_or(kDefaultText)) << c.what;
    EXPECT_EQ(store.GetText("S", "b", kDefaultText), c.b.value_or(kDefaultText)) << c.what;
  }
}

TEST_F(IniSettingsStoreTest, AWriteOverADamagedFileLeavesAValidFile) {
  std::string garbage(4000, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) {
    garbage[i] = static_cast<char>((i * 7919u) % 251u);
  }
  const std::vector<std::string> damaged = {
      garbage, std::string(IniSettingsStore::kMaxFileBytes + 1, 'x'),
      "[System]\nMode=" + std::string(IniSettingsStore::kMaxFileBytes, '4') + "\n"};
  IniSettingsStore store(FilePath());
  for (const auto& bytes : damaged) {
    PutFile(bytes);
    EXPECT_EQ(store.GetInt("System", "Mode", 3), 3);
    ASSERT_TRUE(store.SetInt("System", "Mode", 2));
    EXPECT_EQ(store.GetInt("System", "Mode", 3), 2);
    const std::string file = ReadFileBytes(FilePath());
    EXPECT_LT(file.size(), 400u);
    EXPECT_EQ(file.substr(file.size() - 17), "\n[System]\nMode=2\n");
  }
}

TEST_F(IniSettingsStoreTest, AFolderInPlaceOfTheFileReadsAsMissingAndIsNotReplaced) {
  fs::create_directories(FilePath());
  IniSettingsStore store(FilePath());
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 3);
  EXPECT_FALSE(store.SetInt("System", "Mode", 1));
  EXPECT_TRUE(fs::is_directory(FilePath()));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"peloran.ini", "peloran.ini.lock"}));
}

TEST_F(IniSettingsStoreTest, AFileThatCannotBeReadIsNeitherReadNorOverwritten) {
  PutFile("[System]\nMode=4\n");
  ::chmod(FilePath().c_str(), 0);
  EXPECT_TRUE(AsOrdinaryUser([this] {
    IniSettingsStore store(FilePath());
    return store.GetInt("System", "Mode", 3) == 3 && !store.SetInt("System", "Other", 1);
  }));
  ::chmod(FilePath().c_str(), 0600);
  EXPECT_EQ(ReadFileBytes(FilePath()), "[System]\nMode=4\n");
}

TEST_F(IniSettingsStoreTest, AReadOnlyFolderFailsTheWriteAndKeepsTheOldFile) {
  IniSettingsStore store(FilePath());
  ASSERT_TRUE(store.SetInt("System", "Mode", 4));
  const std::string before = ReadFileBytes(FilePath());
  const std::string folder = fs::path(FilePath()).parent_path().string();
  ::chmod(FilePath().c_str(), 0644);
  ::chmod(folder.c_str(), 0555);
  EXPECT_TRUE(AsOrdinaryUser([this] {
    IniSettingsStore readOnly(FilePath());
    return !readOnly.SetInt("System", "Mode", 1) && readOnly.GetInt("System", "Mode", 3) == 4;
  }));
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(ReadFileBytes(FilePath()), before);
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 4);
}

// A file-size limit makes the write of the temporary file fail part-way, as a full disk
// would, whoever runs the test.
TEST_F(IniSettingsStoreTest, AWriteThatFailsPartWayKeepsTheOldFileAndLeavesNoTemporary) {
  IniSettingsStore store(FilePath());
  ASSERT_TRUE(store.SetText("Operator", "Name", "Dr. Old"));
  const std::string before = ReadFileBytes(FilePath());

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto savedSignal = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = before.size() + 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool written = store.SetText("Operator", "Name", std::string(500, 'N'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, savedSignal);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFileBytes(FilePath()), before);
  EXPECT_EQ(store.GetText("Operator", "Name", kDefaultText), "Dr. Old");
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"peloran.ini", "peloran.ini.lock"}));
}

TEST_F(IniSettingsStoreTest, TwoStoresOnOneFileKeepEachOthersValues) {
  IniSettingsStore gui(FilePath());
  IniSettingsStore cli(FilePath());
  ASSERT_TRUE(gui.SetInt("System", "Mode", 4));
  ASSERT_TRUE(cli.SetText("Operator", "Name", "cli"));
  ASSERT_TRUE(gui.SetInt("System", "InitConc", 345));
  EXPECT_EQ(cli.GetInt("System", "Mode", 3), 4);
  EXPECT_EQ(cli.GetInt("System", "InitConc", 450), 345);
  EXPECT_EQ(gui.GetText("Operator", "Name", kDefaultText), "cli");
}

TEST_F(IniSettingsStoreTest, ConcurrentWritersLoseNothingAndReadersSeeWholeFiles) {
  constexpr int kWritesPerWriter = 25;
  ASSERT_TRUE(IniSettingsStore(FilePath()).SetText("Path", "Default", "c:\\"));
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 3; ++writer) {
    writers.emplace_back([this, writer] {
      IniSettingsStore store(FilePath());
      for (int i = 0; i < kWritesPerWriter; ++i) {
        EXPECT_TRUE(store.SetInt("W" + std::to_string(writer), "v" + std::to_string(i), i));
      }
    });
  }
  int torn = 0;
  std::thread reader([this, &torn] {
    const IniSettingsStore store(FilePath());
    for (int i = 0; i < 200; ++i) {
      torn += store.GetText("Path", "Default", kDefaultText) != "c:\\";
    }
  });
  for (auto& writer : writers) {
    writer.join();
  }
  reader.join();
  EXPECT_EQ(torn, 0);
  const IniSettingsStore store(FilePath());
  for (int writer = 0; writer < 3; ++writer) {
    for (int i = 0; i < kWritesPerWriter; ++i) {
      EXPECT_EQ(store.GetInt("W" + std::to_string(writer), "v" + std::to_string(i), kMissing), i);
    }
  }
}

TEST_F(IniSettingsStoreTest, AWriteGivesUpWhileAnotherProcessHoldsTheLock) {
  IniSettingsStore store(FilePath(), 0);
  ASSERT_TRUE(store.SetInt("System", "Mode", 4));
  const int holder = ::open(store.LockPath().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(store.SetInt("System", "Mode", 1));
  ::close(holder);
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 4);
  EXPECT_TRUE(store.SetInt("System", "Mode", 1));
}

TEST_F(IniSettingsStoreTest, NamesAndTextsThatCannotBeStoredAreRefused) {
  IniSettingsStore store(FilePath());
  EXPECT_FALSE(store.SetInt("", "Mode", 1));
  EXPECT_FALSE(store.SetInt("System", "", 1));
  EXPECT_FALSE(store.SetText("Operator", "Name", std::string("Dr\0X", 4)));
  EXPECT_FALSE(store.SetText("Operator", std::string("N\0", 2), "x"));
  EXPECT_FALSE(
      store.SetText("Operator", "Name", std::string(platform::IniDocument::kMaxLineBytes, 'n')));
  EXPECT_FALSE(fs::exists(FilePath()));
  EXPECT_TRUE(store.SetText("Operator", "Name",
                            std::string(platform::IniDocument::kMaxLineBytes - 10, 'n')));
}

TEST_F(IniSettingsStoreTest, NewFilesArePrivateAndExistingModesAreKept) {
  IniSettingsStore store(FilePath());
  ASSERT_TRUE(store.SetInt("System", "Mode", 4));
  struct stat status {};
  ASSERT_EQ(::stat(FilePath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(fs::path(FilePath()).parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ::chmod(FilePath().c_str(), 0644);
  ASSERT_TRUE(store.SetInt("System", "Mode", 1));
  ASSERT_EQ(::stat(FilePath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(IniSettingsStoreTest, AStoreWithoutAFileHasNothingAndKeepsNothing) {
  IniSettingsStore store("");
  EXPECT_EQ(store.GetInt("System", "Mode", 3), 3);
  EXPECT_FALSE(store.SetInt("System", "Mode", 1));
}

TEST(IniSettingsStorePathTest, DefaultPathFollowsTheConfigurationFolderConvention) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* path;
  };
  const Case cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/Peloran/peloran.ini"},
      {"/x/cfg/", "/home/u", "/x/cfg/Peloran/peloran.ini"},
      {"", "/home/u", "/home/u/.config/Peloran/peloran.ini"},
      {"relative/cfg", "/home/u/", "/home/u/.config/Peloran/peloran.ini"},
      {"", "", ""},
      {"relative", "home", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IniSettingsStore::DefaultPath(c.xdg, c.home), c.path) << c.xdg << " " << c.home;
  }
}

TEST(IniSettingsStorePathTest, DefaultPathFromEnvironmentReadsXdgConfigHome) {
  const char* saved = ::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> restore =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/opt/peloran-test-config", 1);
  EXPECT_EQ(IniSettingsStore::DefaultPathFromEnvironment(),
            "/opt/peloran-test-config/Peloran/peloran.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  const std::string withoutXdg = IniSettingsStore::DefaultPathFromEnvironment();
  if (restore) {
    ::setenv("XDG_CONFIG_HOME", restore->c_str(), 1);
  }
  EXPECT_TRUE(withoutXdg.ends_with("/.config/Peloran/peloran.ini")) << withoutXdg;
}

}  // namespace
