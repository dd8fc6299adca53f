// The installer descom: it installs an archive into DICCIO.dtc and
// DICCIO.idx, refuses damaged archives and installed dictionaries, and an
// installation cut short leaves no DICCIO.dtc behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/installer/installer_files.h"
#include "tools/archive/dic_archive.h"

namespace {

namespace fs = std::filesystem;
using installer_test::ScratchDir;

constexpr size_t kRecordLength = 38;  // status byte, 36 characters, length byte

// The quotes keep the shell from splitting a path that contains spaces.
std::string descom() { return "'" + installer_test::bin_path("descom") + "'"; }

// Runs the installer with the target as its working directory and returns its exit code. The tests
// below expect 0 for an installation, 1 for an archive it cannot use and 2 when a dictionary is
// already there.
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
  // The first slot is skipped, as it holds no entry. A file of 114 bytes has three slots, and the
  // values are read from offsets 38 and 76.
  for (size_t slot = kRecordLength; slot + kRecordLength <= bytes.size(); slot += kRecordLength) {
    EXPECT_EQ(bytes[slot], 0) << "record " << slot / kRecordLength << " is not live";
    const size_t length = bytes[slot + kRecordLength - 1];
    EXPECT_LE(length, 36u);
    // The value starts after the status byte and is cut at the stored length, so whatever fills
    // the rest of the 36 characters is not compared.
    values.emplace_back(reinterpret_cast<const char*>(&bytes[slot + 1]), length);
  }
  return values;
}

// The names in a directory, hidden ones included.
std::vector<std::string> names_in(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted to compare with a fixed list. Upper
  // case sorts before lower case.
  std::sort(names.begin(), names.end());
  return names;
}

// An archive of `count` distinct values, big enough to be cut short.
std::string many_values_archive(const ScratchDir& dir, size_t count) {
  std::vector<EntryValue> values;
  for (size_t i = 0; i < count; ++i) {
    char value[40];
    // The padded number keeps the values distinct although the translations repeat every seven: 8
    // gives EW00000008 with TRANSLATION1. With 20000 values each is 29 characters long, within the
    // 36 a record holds.
    std::snprintf(value, sizeof(value), "EW%08zu       TRANSLATION%zu", i, i % 7);
    values.emplace_back(value);
  }
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(archive_encode(values, bytes));
  const std::string path = dir.file("many.cmp");
  installer_test::write_bytes(path, bytes);
  return path;
}

TEST(Descom, InstallsTheArchive) {
  ScratchDir source, target;
  const std::string archive = source.file("dic.cmp");
  // A fatal failure inside a helper returns only from that helper, so this wrapper is needed to
  // stop the test as well.
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, archive));
  // The expected values come from decoding the same archive, and the data file must hold them in
  // the same order.
  std::vector<EntryValue> expected;
  bool io_failed = false;
  ASSERT_EQ(archive_read_file(archive, expected, io_failed), ArchiveError::ok);

  std::string output;
  ASSERT_EQ(run_descom(target, archive, &output), 0) << output;
  EXPECT_NE(output.find("100%"), std::string::npos) << output;
  // The exact list also shows that no working directory or temporary file is left beside the two
  // files.
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
  EXPECT_EQ(data_file_values(target.file("DICCIO.dtc")), expected);
}

TEST(Descom, NeverOverwritesAnInstalledDictionary) {
  ScratchDir source, target;
  const std::string archive = source.file("dic.cmp");
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, archive));
  // The user's dictionary, in another letter case than descom writes.
  installer_test::write_bytes(target.file("diccio.DTC"), {'m', 'i', 'o'});
  std::string output;
  // Exit code 2 tells this refusal from a bad archive. The list and the bytes checked below show
  // that nothing was added and the existing file is unchanged.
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
  // An index without a data file does not count as an installed dictionary. This one, in lower
  // case, must be gone afterwards, along with the working directory holding a partial data file.
  installer_test::write_bytes(target.file("diccio.idx"), {'o', 'l', 'd'});
  fs::create_directory(target.path() / ".descom-install");
  installer_test::write_bytes(target.file(".descom-install/DICCIO.dtc"), {'x'});
  std::string output;
  ASSERT_EQ(run_descom(target, archive, &output), 0) << output;
  EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
}

TEST(Descom, RefusesADamagedArchiveAndWritesNothing) {
  ScratchDir source;
  const std::string good = source.file("dic.cmp");
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(source, good));
  const std::vector<uint8_t> bytes = installer_test::read_bytes(good);
  // Starting from a good archive, the cases cut off the last five bytes, flip one bit near the
  // start and flip one past the middle. The other two are an empty file and plain text.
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
    // The damaged copy goes into the source directory, so the target starts empty and anything
    // found there later was written by the installer.
    installer_test::write_bytes(source.file(c.name), c.bytes);
    std::string output;
    EXPECT_EQ(run_descom(target, source.file(c.name), &output), 1) << c.name;
    EXPECT_NE(output.find(c.name), std::string::npos) << output;
    EXPECT_TRUE(names_in(target).empty()) << c.name;
  }
  // A missing archive ends with the same code as a damaged one, and the message must name it too.
  ScratchDir target;
  std::string output;
  EXPECT_EQ(run_descom(target, source.file("missing.cmp"), &output), 1);
  EXPECT_NE(output.find("missing.cmp"), std::string::npos) << output;
  EXPECT_TRUE(names_in(target).empty());
}

TEST(Descom, InstallationCutShortLeavesNoDataFile) {
  ScratchDir source;
  // A full data file takes 20001 slots of 38 bytes, 760038 in all. A limit of 4096 therefore stops
  // it after about a hundred records, and 400000 a little past the middle.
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
    // Only the data file is ruled out here; other leftovers are allowed, because the next run has
    // to cope with them.
    for (const std::string& name : names_in(target)) EXPECT_NE(name, "DICCIO.dtc") << c.limit;
    // The next run starts over and installs.
    ASSERT_EQ(run_descom(target, archive, &output), 0) << output;
    // The second run uses the same target without a limit, so this list also proves that it
    // cleared what the first one left.
    EXPECT_EQ(names_in(target), (std::vector<std::string>{"DICCIO.dtc", "DICCIO.idx"}));
    EXPECT_EQ(data_file_values(target.file("DICCIO.dtc")).size(), 20000u);
  }
}

}  // namespace
