// The word list converter: parsing the dictd files and FreeDict entries, the
// rules that make entry values of word pairs, and the whole run on a small
// fixture and on the real list when it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/cp850.h"
#include "tests/tools/installer_files.h"
#include "tools/archive/dic_archive.h"
#include "tools/dictconv/dictd_source.h"
#include "tools/dictconv/entry_values.h"
#include "tools/dictconv/freedict_entry.h"

namespace {

using installer_test::ScratchDir;

// Numbers are base 64 digits, most significant first: A is 0, B is 1, M is 12, so "BM" is 1 * 64 +
// 12 = 76. An empty string and a padding sign are refused instead of being read as zero.
TEST(DictdFiles, NumbersAndIndexLines) {
  uint64_t v = 0;
  EXPECT_TRUE(dictd_number("A", v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(dictd_number("BM", v));
  EXPECT_EQ(v, 76u);
  EXPECT_TRUE(dictd_number("/+", v));
  EXPECT_EQ(v, 63u * 64 + 62);
  EXPECT_FALSE(dictd_number("", v));
  EXPECT_FALSE(dictd_number("A=", v));
  // Fourteen digits of six bits make 84 bits, so the parser has to report overflow rather than
  // return a wrapped value.
  EXPECT_FALSE(dictd_number("//////////////", v));  // past 64 bits

  std::vector<DictdIndexLine> lines;
  size_t bad = 0;
  // The second line has an empty headword, a fourth field and a CRLF ending. All three are
  // accepted, and the headword stays empty instead of being filled from the fourth field.
  ASSERT_TRUE(dictd_parse_index("casa\tB\tC\n\tD\tE\tcasa\r\n", lines, bad));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].headword, "casa");
  EXPECT_EQ(lines[0].offset, 1u);
  EXPECT_EQ(lines[0].length, 2u);
  EXPECT_EQ(lines[1].headword, "");
  EXPECT_EQ(lines[1].offset, 3u);
  // On failure `bad` holds the number of the offending line, counted from 1: here the second line
  // lacks its length field, and below the first holds a character that is no digit.
  EXPECT_FALSE(dictd_parse_index("casa\tB\tC\nlibro\tB\n", lines, bad));
  EXPECT_EQ(bad, 2u);
  EXPECT_FALSE(dictd_parse_index("casa\tB!\tC\n", lines, bad));
  EXPECT_EQ(bad, 1u);
  // Two leading zeros mark a metadata entry, with or without a hyphen after them; a single zero is
  // an ordinary headword.
  EXPECT_TRUE(dictd_is_metadata("00databaseinfo"));
  EXPECT_TRUE(dictd_is_metadata("00-database-url"));
  EXPECT_FALSE(dictd_is_metadata("0"));
}

TEST(DictdFiles, TruncatedGzipIsRefused) {
  ScratchDir dir;
  installer_test::gzip_file(installer_test::fixture_path("small.dict"), dir.file("a.dz"));
  std::vector<uint8_t> bytes = installer_test::read_bytes(dir.file("a.dz"));
  // A gzip file ends in eight bytes of checksum and length, so dropping ten also cuts into the
  // compressed data. The reader must notice the missing end and not hand back the part it could
  // inflate.
  bytes.resize(bytes.size() - 10);
  installer_test::write_bytes(dir.file("b.dz"), bytes);
  std::string text, error;
  EXPECT_TRUE(dictd_read_file(dir.file("a.dz"), text, error));
  EXPECT_EQ(text.size(), installer_test::read_bytes(installer_test::fixture_path("small.dict")).size());
  EXPECT_FALSE(dictd_read_file(dir.file("b.dz"), text, error));
  // The message has to name the file, so that a failure can be traced to one of the input files.
  EXPECT_NE(error.find("b.dz"), std::string::npos);
  EXPECT_FALSE(dictd_read_file(dir.file("missing"), text, error));
}

TEST(FreedictEntries, EntryShapes) {
  // The headword is the first line that is not blank, without its /pronunciation/ and <grammar>
  // parts, while "(nom)" stays. Later lines lose sense numbers such as "1." and are split at
  // commas and semicolons; a Note line or a lone comma yields nothing.
  const struct {
    const char* text;
    const char* headword;
    // Order and repetitions count: "hogar" gives llar twice, once from each sense, because the
    // parser does not remove duplicates.
    std::vector<std::string> translations;
  } cases[] = {
      {"casa /k\xCB\x88" "asa/\ncasa  <n>\n", "casa", {"casa"}},
      {"termita /t/\ntermita   <n>\n", "termita", {"termita"}},
      {"hogar <n, masc>\n1. llar, fogar\n2. casa; llar\nNote: old\n", "hogar",
       {"llar", "fogar", "casa", "llar"}},
      {"\nque\n,\n", "que", {}},
      {"parcela (nom)\nparcela (nom)  <n>\n", "parcela (nom)", {"parcela (nom)"}},
      {"de\nd'otramiente,\n", "de", {"d'otramiente"}},
      {"en\nen balde\n", "en", {"en balde"}},
  };
  for (const auto& c : cases) {
    FreedictEntry entry;
    ASSERT_TRUE(freedict_parse_entry(c.text, entry)) << c.text;
    EXPECT_EQ(entry.headword, c.headword) << c.text;
    EXPECT_EQ(entry.translations, c.translations) << c.text;
  }
  FreedictEntry entry;
  // Text with only blank lines has no headword, so the parse fails instead of giving an empty
  // entry.
  EXPECT_FALSE(freedict_parse_entry("\n \n", entry));
}

TEST(DictconvText, Utf8Conversion) {
  // Letters with a dot below, which CP850 lacks, fall back to the plain letter, whether
  // precomposed or combining. Some literals are split after a hex escape because the escape would
  // swallow a following hex digit, as in "\xA3" before "e".
  const struct {
    const char* utf8;
    bool ok;
    // Compared only when `ok` is true; what a refused conversion leaves in the output is not laid
    // down here.
    const char* cp850;
  } cases[] = {
      {"casa", true, "casa"},
      {"\xC3\xBA" "til \xC3\x91" "u", true, "\xA3til \xA5u"},                 // útil Ñu
      {"va\xE1\xB8\xB7" "e \xE1\xB8\xA5" "i \xE1\xB8\xB6\xE1\xB8\xA4", true, "vale hi LH"},  // ḷ ḥ Ḷ Ḥ
      {"val\xCC\xA3" "e", true, "vale"},                                         // l + dot below
      {"\xE2\x82\xAC", false, ""},                                               // euro sign
      {"a\tb", false, ""},
      {"\xC3", false, ""},                                                       // cut sequence
      {"\xC0\xAF", false, ""},                                                   // overlong
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(cp850_from_utf8(c.utf8, Cp850Lack::kRefuse, &out), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(out, c.cp850) << c.utf8;
    }
  }
}

TEST(DictconvValues, PairsBecomeTheValuesAddingAWordStores) {
  // A value is a direction letter, the headword padded to 15 bytes, then the translation. Only
  // plain letters are raised to capitals: in CP850 "\xA4U" still has a small ñ. The 26-letter case
  // meets both length limits: 1 + 15 + 1 = 17 bytes one way and 1 + 15 + 20 = 36 the other.
  const struct {
    const char* castilian;
    const char* asturian;
    // The complete expected result, so an extra value fails the case just as a missing one does.
    // An empty set means that the pair is dropped in both directions.
    std::set<EntryValue> values;
  } cases[] = {
      {"casa", "casa", {"ECASA           CASA", "ICASA           CASA"}},
      {"  Casa ", "domiciliu", {"ECASA           DOMICILIU", "IDOMICILIU      CASA"}},
      // accented initial: stored under its plain capital, kept in the translation
      {"\xC3\xBAtil", "provechosu", {"EUTIL           PROVECHOSU", "IPROVECHOSU     \xA3TIL"}},
      {"\xC3\xB1u", "\xC3\xB1u", {"ENU             \xA4U", "INU             \xA4U"}},
      {"\xC3\x81vila", "\xC3\x81vila", {"EAVILA          \xB5VILA", "IAVILA          \xB5VILA"}},
      {"cami\xC3\xB3n", "cami\xC3\xB3n", {"ECAMI\xA2N         CAMI\xA2N", "ICAMI\xA2N         CAMI\xA2N"}},
      // a phrase translation is stored one way only; a phrase headword only
      // through its one-word translation
      {"inutilmente", "en balde", {"EINUTILMENTE    EN BALDE"}},
      {"planta de ma\xC3\xADz", "ma\xC3\xADzu", {"IMA\xA1ZU          PLANTA DE MA\xA1Z"}},
      // headword cut to 15, translation to 20
      {"otorrinolaringolog\xC3\xAD" "a", "otorrinolaringolox\xC3\xAD" "a",
       {"EOTORRINOLARINGOOTORRINOLARINGOLOX\xA1" "A", "IOTORRINOLARINGOOTORRINOLARINGOLOG\xA1" "A"}},
      {"abcdefghijklmnopqrstuvwxyz", "b", {"EABCDEFGHIJKLMNOB", "IB              ABCDEFGHIJKLMNOPQRST"}},
      // headwords that cannot be typed
      {"\xC2\xA1" "anda", "\xC2\xA1va", {}},
      {"1abc", "uno", {"IUNO            1ABC"}},
      {",", "sobremanera", {}},
      {"euro", "\xE2\x82\xAC" "uru", {}},
      {"mal vestido", "mal vestido", {}},
  };
  for (const auto& c : cases) {
    // The set must be new for each pair, since add_pair_values adds to it and values from an
    // earlier case would spoil the comparison.
    std::set<EntryValue> values;
    ConversionTally tally;
    add_pair_values(c.castilian, c.asturian, values, tally);
    EXPECT_EQ(values, c.values) << c.castilian << " / " << c.asturian;
    // archive_encode applies this same check and refuses the whole list for one invalid value, so
    // each value made here has to pass it.
    for (const EntryValue& v : values) EXPECT_TRUE(entry_value_valid(v)) << v;
  }
}

// Every value the fixture gives, in index order.
const std::vector<EntryValue> kFixtureValues = {
    "ECASA           CASA",
    "ECASA           DOMICILIU",
    "EHOGAR          CASA",
    "EHOGAR          FOGAR",
    "EHOGAR          LLAR",
    "EIN\xA3TILMENTE    EN BALDE",
    "ENU             \xA4U",
    "EOTORRINOLARINGOOTORRINOLARINGOLOX\xA1" "A",
    "EUTIL           PROVECHOSU",
    "EVALLE          VALE",
    "ICASA           CASA",
    "ICASA           HOGAR",
    "IDOMICILIU      CASA",
    "IFOGAR          HOGAR",
    "ILLAR           HOGAR",
    "IMA\xA1ZU          PLANTA DE MA\xA1Z",
    "INU             \xA4U",
    "IOTORRINOLARINGOOTORRINOLARINGOLOG\xA1" "A",
    "IPROVECHOSU     \xA3TIL",
    "IVALE           VALLE",
};

TEST(Dictconv, ConvertsTheFixture) {
  ScratchDir dir;
  // A fatal assertion inside the helper only returns from the helper; this wrapper stops the test
  // as well, before it reads an archive that may not exist.
  ASSERT_NO_FATAL_FAILURE(installer_test::convert_fixture(dir, dir.file("dic.cmp")));
  std::vector<EntryValue> values;
  bool io_failed = false;
  ASSERT_EQ(archive_read_file(dir.file("dic.cmp"), values, io_failed), ArchiveError::ok);
  // Comparing vectors checks the stored order along with the content.
  EXPECT_EQ(values, kFixtureValues);
  // Guards the expected list itself against an entry added out of place. Equal neighbours would
  // pass here, but the decoder refuses them because it demands strictly increasing values.
  EXPECT_TRUE(std::is_sorted(kFixtureValues.begin(), kFixtureValues.end()));
}

TEST(Dictconv, RefusesBadInputAndWritesNothing) {
  ScratchDir dir;
  // The line is well formed, with "ZZ" meaning 25 * 64 + 25 = 1625, so it can only be refused by
  // comparing the offset with the size of the data.
  installer_test::write_bytes(dir.file("bad.index"), {'c', 'a', 's', 'a', '\t', 'Z', 'Z', '\t', 'B', '\n'});
  const std::string dict = installer_test::fixture_path("small.dict");
  // Each case is the index path followed by the data path, in single quotes because the command
  // line goes through a shell, which would split a path at blanks.
  const std::string cases[] = {
      "'" + dir.file("bad.index") + "' '" + dict + "'",  // offset outside the data
      "'" + dir.file("missing.index") + "' '" + dict + "'",
      "'" + installer_test::fixture_path("small.index") + "' '" + dir.file("missing.dict") + "'",
  };
  for (const std::string& args : cases) {
    std::string output;
    // The status must be exactly 1, the program's own refusal; a run that does not exit normally
    // gives -1 and fails the test.
    EXPECT_EQ(installer_test::run("'" + installer_test::bin_path("dictconv") + "' " + args + " '" +
                                      dir.file("dic.cmp") + "'",
                                  &output),
              1)
        << output;
    // Checked after each run because the cases share one output name, so an archive left behind is
    // tied to the case that wrote it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("dic.cmp")));
  }
}

// The real word list, when Debian's package is installed and the build made
// bin/dic.cmp from it.
TEST(Dictconv, RealWordList) {
  const std::string archive = installer_test::bin_path("dic.cmp");
  // The skip depends on the installed package and not on the archive: with the word list present,
  // a missing archive is a failure.
  if (!std::filesystem::exists("/usr/share/dictd/freedict-spa-ast.index"))
    GTEST_SKIP() << "dict-freedict-spa-ast is not installed";
  ASSERT_TRUE(std::filesystem::exists(archive)) << "the build should have made " << archive;
  std::vector<EntryValue> values;
  bool io_failed = false;
  // Success also means that the values are in strict unsigned byte order, which the binary
  // searches below rely on.
  ASSERT_EQ(archive_read_file(archive, values, io_failed), ArchiveError::ok);
  // Both bounds are exclusive. Duplicates cannot swell the count, since the decoder would have
  // rejected them.
  EXPECT_GT(values.size(), 60000u);
  EXPECT_LT(values.size(), 70000u);
  // casa -> casa and domicilio -> casa, both ways
  for (const char* v : {"ECASA           CASA", "ICASA           CASA",
                        "EDOMICILIO      CASA", "ICASA           DOMICILIO",
                        "EUTIL           \xA3TIL", "IUTIL           \xA3TIL"})
    EXPECT_TRUE(std::binary_search(values.begin(), values.end(), EntryValue(v))) << v;
}

}  // namespace
