// The installer descom: it installs an archive into DICCIO.dtc and
// DICCIO.idx, refuses damaged archives and installed dictionaries, and an
// installation cut short leaves no DICCIO.dtc behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/dictionary_table.h"
#include "platform/byte_lock.h"
#include "tables/tables.h"
#include "tests/tools/installer_files.h"
#include "tools/archive/dic_archive.h"

#if __has_include("isam/index_check.h")
#include "isam/index_check.h"
#define DIC_HAVE_INDEX_CHECK 1
#endif

namespace {

namespace fs = std::filesystem;
using installer_test::ScratchDir;

constexpr size_t kRecordLength = 38;  // status byte, 36 characters, length byte

std::string descom() { return "'" + installer_test::bin_path("descom") + "'"; }

int run_descom(const ScratchDir& dir, const std::string& archive, std::string* output = nullptr,
               long max_file_bytes = 0, bool ignore_size_signal = false) {
  return installer_test::run_limited(dir.path().string(), descom() + " '" + archive + "'",
                                     max_file_bytes, ignore_size_signal, output);
}

// The live records of a data file, in record order.
std::vector<EntryValue> data_file_values(const std::string& path) {
  const std::vector<uint8_t> bytes = installer_test::read_bytes(path);
  std::vector<EntryValue> values;
  EXPECT_EQ(bytes.size() % kRecordLength, 0u);
  EXPECT_GE(bytes.size(), kRecordLength);
  for (size_t slot = kRecordLength; slot + kRecordLength <= bytes.size(); slot += kRecordLength) {
    EXPECT_EQ(bytes[slot], 0) << "record " << slot / kRecordLength << " is not live";
    const size_t length = bytes[slot + kRecordLength - 1];
    EXPECT_LE(length, 36u);
    values.emplace_back(reinterpret_cast<const char*>(&bytes[slot + 1]), length);
  }
  return values;
}

// Runs a shell command line in `directory` with its standard output and
// error on a terminal of its own (80 x 25, no output processing, so the
// bytes arrive as written) and standard input from /dev/null. Returns the
// exit status (-1 when it did not exit normally); the bytes land in
// `output`.
int run_on_terminal(const std::string& directory, const std::string& command, std::string* output) {
  termios modes{};
  cfmakeraw(&modes);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &modes, &size);
  if (child < 0) return -1;
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    if (chdir(directory.c_str()) != 0 || in < 0) _exit(126);
    dup2(in, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      output->append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the terminal's last user has gone
    }
  }
  close(master);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a stream leaves on a terminal: its rows (backspace steps left, a
// line feed starts a row) and the widest column any row reached.
struct TerminalRows {
  std::vector<std::string> rows{""};
  size_t widest = 0;
};

TerminalRows on_terminal(const std::string& stream) {
  TerminalRows t;
  size_t column = 0;
  for (char c : stream) {
    if (c == '\n') {
      t.rows.emplace_back();
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else {
      std::string& row = t.rows.back();
      if (row.size() <= column) row.resize(column + 1, ' ');
      row[column++] = c;
      if (column > t.widest) t.widest = column;
    }
  }
  return t;
}

// The names in a directory, hidden ones included.
std::vector<std::string> names_in(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An archive of `count` distinct values, big enough to be cut short.
std::string many_values_archive(const ScratchDir& dir, size_t count) {
  std::vector<EntryValue> values;
  for (size_t i = 0; i < count; ++i) {
    char value[64];
    std::snprintf(value, sizeof(value), "EW%08zu       TRANSLATION%zu", i, i % 7);
    values.emplace_back(value);
  }
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(archive_encode(values, bytes));
  const std::string path = dir.file("many.cmp");
  installer_test::write_bytes(path, bytes);
  return path;
}

// The engine's checker finds the index sound and holding `entries` keys.
void expect_index_clean(const std::string& path, size_t entries) {
#if DIC_HAVE_INDEX_CHECK
  const isam::IndexCheckReport report = isam::index_check_file(path.c_str());
  for (const isam::IndexProblem& p : report.problems)
    EXPECT_FALSE(p.damage) << path << " node " << p.node << ": " << p.text;
  EXPECT_TRUE(report.clean()) << path;
  EXPECT_EQ(report.entries, static_cast<long>(entries)) << path;
#else
  EXPECT_TRUE(fs::exists(path));
  (void)entries;
#endif
}

// The translations the dictionary program lists for a direction and a
// headword: the entries from the first key not below direction + headword,
// while they begin with it, read through the table layer in key order.
std::vector<std::string> translations_of(const ScratchDir& dir, const std::string& key) {
  static TableDesc table;
  static FieldDesc field;
  const fs::path home = fs::current_path();
  fs::current_path(dir.path());
  dictionary_table_declare(&table, &field, kEntryIndexed);
  table_list = &table;
  field_list = &field;
  table_use(&table, string_from_text(kDictionaryName));
  std::vector<std::string> found;
  const std::string padded = (key + std::string(16, ' ')).substr(0, 16);
  record_locate_string(&field, string_from_text(key.c_str()), locate_ge);
  while (table_status != 1) {
    ConstCountedString value = field_get_string(&field);
    const std::string text(reinterpret_cast<const char*>(value + 1), value[0]);
    if (text.compare(0, 16, padded) != 0) break;
    found.push_back(text.substr(16));
    record_goto(&table, index_next_record(&field));
  }
  table_close(&table);
  table_list = nullptr;
  field_list = nullptr;
  fs::current_path(home);
  return found;
}

TEST(Descom, InstallsTheArchive) {
  ScratchDir source, target;
  const std::string archive = source.file("dic.cmp");
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, archive));
  std::vector<EntryValue> expected;
  bool io_failed = false;
  ASSERT_EQ(archive_read_file(archive, expected, io_failed), ArchiveError::ok);

  const std::string installed = "Diccionario instalado: " + std::to_string(expected.size()) + " entradas.";
  std::string output;
  ASSERT_EQ(run_on_terminal(target.path().string(), descom() + " '" + archive + "'", &output), 0) << output;
  EXPECT_NE(output.find("100%"), std::string::npos) << output;
  // The launcher starts descom at column 21 of its warning box, whose frame
  // is at column 72: the bar is redrawn in place within 51 columns (no
  // carriage return, which would go to column 1 over the frame), and the
  // count takes its place.
  EXPECT_EQ(output.find('\r'), std::string::npos);
  const TerminalRows shown = on_terminal(output);
  EXPECT_LE(shown.widest, 51u) << output;
  ASSERT_EQ(shown.rows.size(), 2u) << output;
  EXPECT_EQ(shown.rows[0].substr(0, shown.rows[0].find_last_not_of(' ') + 1), installed);
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
  EXPECT_EQ(data_file_values(target.file("DICCIO.dtc")), expected);
  expect_index_clean(target.file("DICCIO.idx"), expected.size());
  EXPECT_EQ(translations_of(target, "EHOGAR"), (std::vector<std::string>{"CASA", "FOGAR", "LLAR"}));
  EXPECT_EQ(translations_of(target, "IPROVECHOSU"), (std::vector<std::string>{"\xA3TIL"}));

  // Into a file, not a terminal: no bar redrawn, only the final line.
  ScratchDir logged;
  ASSERT_EQ(run_descom(logged, archive, &output), 0) << output;
  EXPECT_EQ(output, installed + "\n");
  EXPECT_EQ(names_in(logged), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
}

TEST(Descom, FindsTheArchiveAlongPath) {
  ScratchDir source, target;
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, source.file("dic.cmp")));
  std::string output;
  ASSERT_EQ(installer_test::run_limited(target.path().string(),
                                        "PATH='/nonexistent:" + source.path().string() + ":'\"$PATH\" " +
                                            descom() + " dic.cmp",
                                        0, false, &output),
            0)
      << output;
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
}

TEST(Descom, NeverOverwritesAnInstalledDictionary) {
  ScratchDir source, target;
  const std::string archive = source.file("dic.cmp");
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, archive));
  // The user's dictionary, in another letter case than descom writes.
  installer_test::write_bytes(target.file("diccio.DTC"), {'m', 'i', 'o'});
  std::string output;
  EXPECT_EQ(run_descom(target, archive, &output), 2) << output;
  EXPECT_NE(output.find("DICCIO"), std::string::npos) << output;
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"diccio.DTC"}));
  EXPECT_EQ(installer_test::read_bytes(target.file("diccio.DTC")),
            (std::vector<uint8_t>{'m', 'i', 'o'}));
}

TEST(Descom, ReplacesTheIndexLeftByAnInterruptedInstallation) {
  ScratchDir source, target;
  const std::string archive = source.file("dic.cmp");
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, archive));
  installer_test::write_bytes(target.file("diccio.idx"), {'o', 'l', 'd'});
  fs::create_directory(target.path() / ".descom-install");
  installer_test::write_bytes(target.file(".descom-install/DICCIO.dtc"), {'x'});
  std::string output;
  ASSERT_EQ(run_descom(target, archive, &output), 0) << output;
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
}

// Another installer at work here (or a writing command making a dictionary
// where there was none) holds the writer lock: descom leaves its working
// directory alone and, with no terminal to wait at, installs nothing; once
// the lock is let go it installs, and takes its own lock file away.
TEST(Descom, LeavesTheWorkOfAnotherInstallerAlone) {
  ScratchDir source, target;
  const std::string archive = source.file("dic.cmp");
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, archive));
  fs::create_directory(target.path() / ".descom-install");
  installer_test::write_bytes(target.file(".descom-install/DICCIO.dtc"), {'x'});
  const int lock = ::open(target.file(".dicmd.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(byte_lock_try(lock, 0), kByteLockOk);
  std::string output;
  EXPECT_EQ(run_descom(target, archive, &output), 3) << output;
  EXPECT_EQ(installer_test::read_bytes(target.file(".descom-install/DICCIO.dtc")), (std::vector<uint8_t>{'x'}));
  EXPECT_FALSE(fs::exists(target.path() / "DICCIO.dtc"));
  ::close(lock);
  ASSERT_EQ(run_descom(target, archive, &output), 0) << output;
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
  EXPECT_FALSE(fs::exists(target.path() / ".dicmd.lock"));
}

TEST(Descom, RefusesADamagedArchiveAndWritesNothing) {
  ScratchDir source;
  const std::string good = source.file("dic.cmp");
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, good));
  const std::vector<uint8_t> bytes = installer_test::read_bytes(good);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"truncated.cmp", std::vector<uint8_t>(bytes.begin(), bytes.end() - 5)},
      {"header.cmp", [&] { auto b = bytes; b[13] ^= 1; return b; }()},
      {"payload.cmp", [&] { auto b = bytes; b[b.size() / 2 + 16] ^= 0x20; return b; }()},
      {"empty.cmp", {}},
      {"text.cmp", {'h', 'o', 'l', 'a', '\n'}},
  };
  for (const auto& c : cases) {
    ScratchDir target;
    installer_test::write_bytes(source.file(c.name), c.bytes);
    std::string output;
    EXPECT_EQ(run_descom(target, source.file(c.name), &output), 1) << c.name;
    EXPECT_NE(output.find(c.name), std::string::npos) << output;
    EXPECT_TRUE(names_in(target).empty()) << c.name;
  }
  ScratchDir target;
  std::string output;
  EXPECT_EQ(run_descom(target, source.file("missing.cmp"), &output), 1);
  EXPECT_NE(output.find("missing.cmp"), std::string::npos) << output;
  EXPECT_TRUE(names_in(target).empty());
}

TEST(Descom, InstallationCutShortLeavesNoDataFile) {
  ScratchDir source;
  const std::string archive = many_values_archive(source, 20000);
  // Killed by the file size signal, or refused the write as a full disk,
  // with the limit reached early (creating the files) or half way through.
  const struct {
    long limit;
    bool ignore_signal;
  } cases[] = {{4096, false}, {4096, true}, {400000, false}, {400000, true}};
  for (const auto& c : cases) {
    ScratchDir target;
    std::string output;
    EXPECT_NE(run_descom(target, archive, &output, c.limit, c.ignore_signal), 0) << output;
    // A failed write ends descom through the error exit, which says so.
    if (c.ignore_signal) {
      EXPECT_NE(output.find("no queda instalado"), std::string::npos) << output;
    }
    for (const std::string& name : names_in(target)) EXPECT_NE(name, "DICCIO.dtc") << c.limit;
    // The next run starts over and installs.
    ASSERT_EQ(run_descom(target, archive, &output), 0) << output;
    EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
    EXPECT_EQ(data_file_values(target.file("DICCIO.dtc")).size(), 20000u);
    expect_index_clean(target.file("DICCIO.idx"), 20000);
  }
}

// The dictionary built from Debian's word list, when the build made it.
TEST(Descom, InstallsTheRealDictionary) {
  const std::string archive = installer_test::bin_path("dic.cmp");
  if (!fs::exists(archive)) GTEST_SKIP() << "no " << archive << " (dict-freedict-spa-ast missing)";
  std::vector<EntryValue> expected;
  bool io_failed = false;
  ASSERT_EQ(archive_read_file(archive, expected, io_failed), ArchiveError::ok);
  ScratchDir target;
  std::string output;
  ASSERT_EQ(run_descom(target, archive, &output), 0) << output.substr(output.size() - 200);
  EXPECT_EQ(data_file_values(target.file("DICCIO.dtc")), expected);
  expect_index_clean(target.file("DICCIO.idx"), expected.size());
  // casa, both ways: the pairs casa / casa and domicilio / casa
  EXPECT_EQ(translations_of(target, "ECASA"), (std::vector<std::string>{"CASA"}));
  EXPECT_EQ(translations_of(target, "ICASA"), (std::vector<std::string>{"CASA", "DOMICILIO"}));
  EXPECT_EQ(translations_of(target, "EDOMICILIO"), (std::vector<std::string>{"CASA"}));
  // an accented initial, stored under its plain capital
  EXPECT_EQ(translations_of(target, "IUTIL"), (std::vector<std::string>{"\xA3TIL"}));
}

}  // namespace
