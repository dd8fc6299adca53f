// dicmd import: the rules by which a line becomes entries, the round trip
// through export, lines that cannot be stored, a dictionary in use, a kill
// at each step of the replacement, inputs of any size in bounded memory, and
// an index that is full.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "dicmd_fixture.h"
#include "isam/isam.h"
#include "tests/support/wait_until.h"

using namespace dicmd_test;

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> some_values(int n) {
  std::vector<std::string> values;
  for (int i = 0; i < n; ++i) {
    const std::string w = "PALABRA" + std::to_string((i * 37) % n);
    values.push_back(entry('E', w, "TORNA" + std::to_string(i)));
    if (i % 3 == 0) values.push_back(entry('I', "TORNA" + std::to_string(i), w));
  }
  values.push_back(entry('E', "CAMIóN", "CAMIóN"));
  values.push_back(entry('E', "NIñO", "NEñU"));
  values.push_back(entry('E', "ABRIR", "ABRIR LA PUERTA"));
  return values;
}

bool has_working_files(const ScratchDir& dir) {
  for (const char* name : {"AUX$$$.dtc", "AUX$$$.idx", "AUX$$$.ok", "AUX$$$.jnl"})
    if (access(dir.file(name).c_str(), F_OK) == 0) return true;
  return false;
}

TEST(Import, ALineBecomesTheEntriesOfAddingTheWord) {
  const struct {
    const char* line;
    std::vector<std::string> values;
  } cases[] = {
      // A one-word translation gives the reverse entry too.
      {"casa\thogar", {entry('E', "CASA", "HOGAR"), entry('I', "HOGAR", "CASA")}},
      {"  abrir \t abrir la puerta ", {entry('E', "ABRIR", "ABRIR LA PUERTA")}},
      // An accented initial becomes its plain capital; other accents stay.
      {"árbol\tárbole", {entry('E', "ARBOL", "áRBOLE"), entry('I', "ARBOLE", "áRBOL")}},
      // Accented capitals are stored small, as the word list stores them.
      {"Ñu\tñu", {entry('E', "NU", "ñU"), entry('I', "NU", "ñU")}},
      {"CAMIÓN\tCAMIÓN", {entry('E', "CAMIóN", "CAMIóN"), entry('I', "CAMIóN", "CAMIóN")}},
      // Cut to 15 and 20 characters.
      {"electroencefalograma\tun nome mui llargu de verdá",
       {entry('E', "ELECTROENCEFALO", "UN NOME MUI LLARGU D")}},
      {"spa-ast\tcasa\tlar", {entry('E', "CASA", "LAR")}},
      {"ast-spa\tllar\thogar", {entry('I', "LLAR", "HOGAR")}},
      {"casa\tcasa\r", {entry('E', "CASA", "CASA"), entry('I', "CASA", "CASA")}},
      // A translation that cannot be a headword gives no reverse entry.
      {"perro\t3", {entry('E', "PERRO", "3")}},
  };
  for (const auto& c : cases) {
    ScratchDir home;
    write_file(home.file("in.tsv"), std::string(c.line) + "\n");
    const Outcome r = dicmd(home.path(), {"import", "--empty", "in.tsv"});
    EXPECT_EQ(r.status, 0) << c.line << "\n" << r.err;
    EXPECT_EQ(sorted(read_values(home.path())), sorted(c.values)) << c.line;
  }
}

TEST(Import, RoundTripThroughExportGivesTheSameEntries) {
  ScratchDir source, target;
  write_dictionary(source.path(), some_values(1500));
  delete_record(source.path(), 7);
  const Outcome exported = dicmd(source.path(), {"export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  write_file(source.file("all.tsv"), exported.out);

  // Into a directory that is not there yet.
  const Outcome imported = dicmd(target.path() / "new", {"import", "--empty", source.file("all.tsv")}, "", {}, target.path());
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  const Outcome again = dicmd(target.path() / "new", {"export"});
  EXPECT_TRUE(again.out == exported.out) << again.err;
  EXPECT_EQ(sorted(read_values(target.path() / "new")), sorted(read_values(source.path())));
  const Outcome check = dicmd(target.path() / "new", {"check"});
  EXPECT_EQ(check.status, 0) << check.out;

  // A second import finds everything there and changes nothing.
  const std::string before = dictionary_bytes(target.path() / "new");
  const Outcome twice = dicmd(target.path() / "new", {"import", "--empty", source.file("all.tsv")});
  EXPECT_EQ(twice.status, 0);
  EXPECT_NE(twice.out.find(" 0 entries added"), std::string::npos) << twice.out;
  EXPECT_EQ(dictionary_bytes(target.path() / "new"), before);
}

// Every bad line is reported with its number and why; then nothing is
// stored (all or nothing), unless --skip-bad stores the good lines.
TEST(Import, BadLinesAreReportedAndNothingOrTheGoodOnesStored) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* summary;
    bool stored;
  } modes[] = {
      {"all or nothing", {}, "DICCIO: nothing stored: 12 of 26 lines refused (--skip-bad stores the others)\n", false},
      {"--skip-bad", {"--skip-bad"}, "DICCIO: 4 entries added, 24 already there, 12 of 26 lines not stored\n", true},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    ScratchDir home;
    const std::vector<std::string> old = {entry('E', "CASA", "CASA"), entry('I', "CASA", "CASA")};
    write_dictionary(home.path(), old);
    const struct {
      std::string line;
      const char* why;
    } bad[] = {
        {"", "empty"},
        {"sin tabulador", "no TAB"},
        {"¿qué?\tque", "does not begin with a letter A-Z"},
        {"3d\ttres dimensiones", "does not begin with a letter A-Z"},
        {"1900\tmil novecientos", "holds no letter"},
        {"ca\xffsa\thogar", "not valid UTF-8"},
        {std::string(10000, 'a') + "\tb", "10002 bytes long"},
        {"dos palabras\tdues", "holds a blank"},
        {"casa\t ", "translation is empty"},
        {"a\tb\tc\td", "3 TABs"},
        {"xx-yy\tcasa\tcasa", "neither spa-ast nor ast-spa"},
        {"casa\t\xe2\x82\xac", "cannot store"},  // the euro sign: CP850 has none
    };
    std::string text = "perro\tperru\n";
    for (const auto& b : bad) text += b.line + "\nlibro\tllibru\n";
    text += "casa\tcasa";  // present already, and no line end
    write_file(home.file("in.tsv"), text);

    std::vector<std::string> args = {"import"};
    args.insert(args.end(), mode.options.begin(), mode.options.end());
    args.push_back("in.tsv");
    const Outcome r = dicmd(home.path(), args);
    EXPECT_EQ(r.status, 2) << r.err;
    for (size_t i = 0; i < std::size(bad); ++i) {
      const std::string expected = "dicmd import: in.tsv line " + std::to_string(2 + 2 * i) + ": ";
      const size_t at = r.err.find(expected);
      ASSERT_NE(at, std::string::npos) << bad[i].why << "\n" << r.err;
      const std::string message = r.err.substr(at, r.err.find('\n', at) - at);
      EXPECT_NE(message.find(bad[i].why), std::string::npos) << message;
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), static_cast<long>(std::size(bad))) << r.err;
    EXPECT_EQ(r.out, mode.summary);
    std::vector<std::string> expected = old;
    if (mode.stored) {
      expected.push_back(entry('E', "PERRO", "PERRU"));
      expected.push_back(entry('I', "PERRU", "PERRO"));
      expected.push_back(entry('E', "LIBRO", "LLIBRU"));
      expected.push_back(entry('I', "LLIBRU", "LIBRO"));
    }
    EXPECT_EQ(sorted(read_values(home.path())), sorted(expected));
    EXPECT_EQ(dicmd(home.path(), {"check"}).status, 0);
  }
}

// A line that storing changes is stored with a warning naming what was
// done, counted in the summary; --strict refuses it (and so, all or
// nothing, the whole file).  A byte-order mark is skipped, a decomposed
// letter taken composed.
TEST(Import, ChangedTextIsToldAndStrictRefusesIt) {
  const std::string text = "\xEF\xBB\xBF"
                           "anticonstitucionalmente\tanticonstitucional\n"  // headword cut
                           "\xe1\xb8\xb7\xe1\xb8\xb7uvia\t\xe1\xb8\xb7\xe1\xb8\xb7uvia\n"  // ḷḷuvia
                           "\xc3\xbatil\t\xc3\xbatil\n"                         // útil: initial made plain
                           "cancio\xcc\x81n\tcanci\xc3\xb3n\n"                   // decomposed, then composed
                           "perro\tperru\n";
  {
    ScratchDir home;
    write_file(home.file("in.tsv"), text);
    const Outcome r = dicmd(home.path(), {"import", "--empty", "in.tsv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("in.tsv line 1: stored with changes: headword cut to 15 characters: ANTICONSTITUCIO"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("in.tsv line 2: stored with changes: \u1E37 stored as l"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("in.tsv line 3: stored with changes: the headword's initial \u00fa stored as U"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("line 4"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("line 5"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("0 of 5 lines not stored, 3 stored with changes\n"), std::string::npos) << r.out;
    const std::vector<std::string> values = read_values(home.path());
    EXPECT_NE(std::find(values.begin(), values.end(), entry('E', "CANCIóN", "CANCIóN")), values.end());
    EXPECT_NE(std::find(values.begin(), values.end(), entry('E', "LLUVIA", "LLUVIA")), values.end());
  }
  {
    ScratchDir home;
    write_file(home.file("in.tsv"), text);
    const Outcome r = dicmd(home.path(), {"import", "--empty", "--strict", "in.tsv"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("in.tsv line 1: storing it would change it (headword cut to 15"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("nothing stored: 3 of 5 lines refused"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(home.file("DICCIO.dtc")));
  }
}

// Into a directory without a dictionary the word list goes first, as at
// the dictionary's first start; --empty keeps to the file's words.
TEST(Import, IntoANewDirectoryTheWordListComesFirst) {
  if (!std::filesystem::exists(bin_path("dic.cmp")) || !std::filesystem::exists(bin_path("descom")))
    GTEST_SKIP() << "dic.cmp or descom is not built";
  ScratchDir home;
  write_file(home.file("in.tsv"), "zzgato\tzzgatu\n");
  const Outcome r = dicmd(home.path(), {"import", "in.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Outcome casa = dicmd(home.path(), {"look", "casa"});
  EXPECT_EQ(casa.status, 0) << casa.err;
  EXPECT_EQ(dicmd(home.path(), {"look", "zzgato"}).status, 0);
  ScratchDir empty;
  write_file(empty.file("in.tsv"), "zzgato\tzzgatu\n");
  ASSERT_EQ(dicmd(empty.path(), {"import", "--empty", "in.tsv"}).status, 0);
  EXPECT_EQ(read_values(empty.path()).size(), 2u);
}

// An endless line is refused with its number before it fills the memory,
// and nothing is stored.
TEST(Import, AnEndlessLineIsRefusedWithItsNumber) {
  ScratchDir home;
  write_dictionary(home.path(), {entry('E', "CASA", "CASA"), entry('I', "CASA", "CASA")});
  const Outcome r = dicmd(home.path(), {"import", "--empty", "/dev/zero"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("/dev/zero line 1 is longer than 65536 bytes; nothing stored"), std::string::npos) << r.err;
  EXPECT_EQ(read_values(home.path()).size(), 2u);
}

TEST(Import, ADictionaryInUseIsLeftAloneOrWaitedFor) {
  ScratchDir home;
  write_dictionary(home.path(), {entry('E', "CASA", "CASA")});
  write_file(home.file("in.tsv"), "perro\tperru\n");
  const std::string before = dictionary_bytes(home.path());
  IndexHandle held{};
  ASSERT_EQ(idx_open(&held, home.file("DICCIO.idx").c_str(), 'E'), kIdxOk);

  const Outcome busy = dicmd(home.path(), {"import", "--empty", "in.tsv"});
  EXPECT_EQ(busy.status, 3) << busy.err;
  EXPECT_EQ(busy.err.find("waiting"), std::string::npos) << busy.err;  // it left at once
  EXPECT_NE(busy.err.find("in use by another program"), std::string::npos) << busy.err;
  EXPECT_EQ(std::count(busy.err.begin(), busy.err.end(), '\n'), 1);
  EXPECT_EQ(dictionary_bytes(home.path()), before);

  const Outcome still = dicmd(home.path(), {"import", "--empty", "--wait", "1", "in.tsv"});
  EXPECT_EQ(still.status, 3);
  EXPECT_NE(still.err.find("waiting up to 1 seconds"), std::string::npos) << still.err;
  EXPECT_EQ(dictionary_bytes(home.path()), before);

  // Released once the import says it waits: it then gets the dictionary.
  DicmdRun waiting(home.path(), {"import", "--empty", "--wait=60", "in.tsv"});
  EXPECT_TRUE(test_wait::wait_until([&] { return waiting.err_so_far().find("waiting") != std::string::npos; }))
      << waiting.err_so_far();
  idx_close(&held);
  const Outcome waited = waiting.finish();
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_NE(waited.err.find("waiting up to 60 seconds"), std::string::npos) << waited.err;
  EXPECT_EQ(read_values(home.path()).size(), 3u);
}

// Two imports at once into a directory without a dictionary: one makes it,
// the other waits for it and then finds every entry there.
TEST(Import, TwoImportsIntoANewDirectoryTakeTurns) {
  ScratchDir home;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "palabra" + std::to_string(i) + "\ttorna" + std::to_string(i) + "\n";
  write_file(home.file("in.tsv"), text);
  Outcome first, second;
  std::thread a([&] { first = dicmd(home.path(), {"import", "--empty", "--wait", "60", "in.tsv"}); });
  std::thread b([&] { second = dicmd(home.path(), {"import", "--empty", "--wait", "60", "in.tsv"}); });
  a.join();
  b.join();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE((first.out + second.out).find("40000 entries added, 0 already there"), std::string::npos)
      << first.out << second.out;
  EXPECT_NE((first.out + second.out).find("0 entries added, 40000 already there"), std::string::npos)
      << first.out << second.out;
  EXPECT_EQ(read_values(home.path()).size(), 40000u);
  EXPECT_EQ(dicmd(home.path(), {"check"}).status, 0);
  EXPECT_FALSE(has_working_files(home));
}

// Killed at each step, the import leaves the old dictionary (before the
// marker) or the new one (from the marker on, once put in place by the next
// opener); a later import finishes the job.
TEST(Import, AKillAtAnyStepLeavesAWholeDictionary) {
  const std::vector<std::string> old_values = some_values(400);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "nueva" + std::to_string(i) + "\tnueva" + std::to_string(i) + "\n";
  const struct {
    const char* step;
    bool replaced;
  } steps[] = {{"copy", false}, {"built", false}, {"marked", true},
               {"data", true},  {"index", true},  {"done", true}};
  std::vector<std::string> new_values;
  for (const auto& s : steps) {
    ScratchDir home;
    write_dictionary(home.path(), old_values);
    write_file(home.file("in.tsv"), text);
    const std::string before = dictionary_bytes(home.path());
    const Outcome killed = dicmd(home.path(), {"import", "--empty", "in.tsv"}, "", {std::string("DIC_TEST_KILL_AT=") + s.step});
    EXPECT_EQ(killed.status, 128 + 9) << s.step << killed.err;
    if (!s.replaced) {
      EXPECT_EQ(dictionary_bytes(home.path()), before) << s.step;
    }
    // What a reader sees meanwhile is one whole dictionary.
    const Outcome seen = dicmd(home.path(), {"check"});
    EXPECT_EQ(seen.status, 0) << s.step << seen.out << seen.err;
    const size_t entries = old_values.size() + (s.replaced ? 600 : 0);
    EXPECT_NE(seen.out.find("sound: " + std::to_string(entries) + " entries"), std::string::npos)
        << s.step << seen.out;

    const Outcome finished = dicmd(home.path(), {"import", "--empty", "in.tsv"});
    EXPECT_EQ(finished.status, 0) << s.step << finished.err;
    EXPECT_NE(finished.out.find(s.replaced ? " 0 entries added" : " 600 entries added"), std::string::npos)
        << s.step << finished.out;
    EXPECT_FALSE(has_working_files(home)) << s.step;
    const std::vector<std::string> values = sorted(read_values(home.path()));
    if (new_values.empty()) new_values = values;
    EXPECT_EQ(values, new_values) << s.step;
    EXPECT_EQ(values.size(), old_values.size() + 600) << s.step;
    EXPECT_EQ(dicmd(home.path(), {"check"}).status, 0) << s.step;
  }
}

// The bytes of a generated input, fed to a named pipe from a thread as the
// reader takes them, so that no input of hundreds of megabytes is ever on
// the disk; the feeding ends when the reader leaves.
class PipeFeed {
 public:
  // next fills a chunk and says whether there was one.
  PipeFeed(const std::string& path, std::function<bool(std::string*)> next) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early is no failure of the feed
    thread_ = std::thread([this, next] {
      int fd = -1;
      // The reader opens the pipe when it starts; at most 60 s.
      for (int i = 0; i < 6000 && fd < 0; ++i) {
        fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      std::string chunk;
      while (next(&chunk)) {
        const char* p = chunk.data();
        size_t left = chunk.size();
        while (left > 0) {
          const ssize_t put = ::write(fd, p, left);
          if (put <= 0) {
            ::close(fd);
            return;
          }
          p += put;
          left -= static_cast<size_t>(put);
        }
        fed_ += chunk.size();
      }
      ::close(fd);
    });
  }
  ~PipeFeed() {
    if (thread_.joinable()) thread_.join();
    ::unlink(path_.c_str());
  }
  size_t fed() {
    if (thread_.joinable()) thread_.join();
    return fed_;
  }

 private:
  std::string path_;
  std::thread thread_;
  size_t fed_ = 0;
};

// The bound of an import's resident memory, whatever its input: 256 MB;
// more under the sanitizers, whose shadow memory and kept allocations
// come on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kImportMemoryBoundKb = 1024 * 1024;
#else
constexpr long kImportMemoryBoundKb = 256 * 1024;
#endif

// An input of any size is read as a stream and held in a bounded memory:
// 300 MB of random bytes (refused, and read no further than its first
// thousand refused lines) and 12 million copies of one line (stored once,
// its remark named for the first thousand lines and counted for the
// others), each fed through a pipe.  The same stop after a thousand refused
// lines holds with --skip-bad, and names only the first twenty.
TEST(Import, AnyInputIsReadInBoundedMemory) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    size_t bytes;   // the input's size (its chunks are of the line's size or 1 MB)
    std::string line;  // the repeated line, or empty for random bytes
    int status;
    std::vector<std::string> said;  // in stdout
    long err_lines;
  } cases[] = {
      {"random bytes", {}, 300u << 20, "", 2,
       {"DICCIO: nothing stored: reading standard input stopped at line 1000, after 1000 refused lines (the first 20 "
        "named)\n"},
       20},
      {"refused lines with --skip-bad", {"--skip-bad"}, 5000 * 14, "sin tabulador\n", 2,
       {"nothing stored: reading standard input stopped at line 1000, after 1000 refused lines"}, 20},
      {"one line over and over", {}, 12000000u * 10, "\xc3\xbatil\tutu\n", 0,
       {"DICCIO: 2 entries added, 23999998 already there, 0 of 12000000 lines not stored, 12000000 stored with "
        "changes\n"},
       1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir home;
    std::mt19937_64 random(7);
    size_t left = c.bytes;
    PipeFeed feed(home.file("in.pipe"), [&](std::string* chunk) {
      if (left == 0) return false;
      if (c.line.empty()) {
        chunk->resize(std::min<size_t>(left, 1 << 20));
        for (char& b : *chunk) b = static_cast<char>(random());
      } else {
        chunk->clear();
        while (chunk->size() + c.line.size() <= std::min<size_t>(left, 1 << 20)) *chunk += c.line;
      }
      left -= chunk->size();
      return true;
    });
    std::vector<std::string> args = {"import", "--empty"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-");
    const Outcome r = dicmd(home.path(), args, home.file("in.pipe"));
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
    for (const std::string& s : c.said) EXPECT_NE(r.out.find(s), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.err_lines) << r.err.substr(0, 2000);
    EXPECT_LT(r.peak_kb, kImportMemoryBoundKb);
    if (c.status == 0) {
      EXPECT_EQ(feed.fed(), c.bytes);
      EXPECT_NE(r.err.find("standard input line 1000: stored with changes"), std::string::npos);
      EXPECT_EQ(r.err.find("standard input line 1001:"), std::string::npos);
      EXPECT_NE(r.err.find("and 11999000 more remarks"), std::string::npos) << r.err.substr(r.err.size() - 300);
      EXPECT_EQ(sorted(read_values(home.path())), sorted({entry('E', "UTIL", "UTU"), entry('I', "UTU", "úTIL")}));
    } else {
      EXPECT_FALSE(std::filesystem::exists(home.file("DICCIO.dtc")));
      EXPECT_NE(r.err.find("standard input line 20: "), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("standard input line 21: "), std::string::npos) << r.err;
    }
  }
}

// Pairs without end: more entries than an index has room for are refused
// before anything is written, naming the limit; fewer that still fill the
// index's node numbers up while it is built leave the dictionary as it was,
// and say so.  Either way the dictionary checks sound and no working file
// is left.
TEST(Import, AFullIndexIsNamedWithItsLimitAndChangesNothing) {
  const struct {
    const char* name;
    int pairs;                // one-word pairs, two entries each
    bool existing;            // into a small dictionary, else --empty into none
    const char* said;
  } cases[] = {
      {"more than the room", 700000, false,
       "dicmd import: reading in.tsv stopped at line 487665: its entries so far would not fit in the index, an index "
       "has at most 32,768 nodes of 1,024 bytes (its node numbers reach no further), room for at most 975,329 entries "
       "as long as these; nothing changed\n"},
      {"full while built", 475000, true, "dicmd import: the index of the new DICCIO is full after about "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir home;
    if (c.existing) write_dictionary(home.path(), some_values(30));
    std::string text;
    char line[64];
    for (int i = 0; i < c.pairs; ++i) text.append(line, std::snprintf(line, sizeof line, "pal%07d\ttor%07d\n", i, i));
    write_file(home.file("in.tsv"), text);
    const std::string before = c.existing ? dictionary_bytes(home.path()) : "";
    const Outcome r = dicmd(home.path(), c.existing ? std::vector<std::string>{"import", "in.tsv"}
                                                    : std::vector<std::string>{"import", "--empty", "in.tsv"});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("32,768 nodes of 1,024 bytes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing changed\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(has_working_files(home));
    if (c.existing) {
      EXPECT_EQ(dictionary_bytes(home.path()), before);
      EXPECT_EQ(dicmd(home.path(), {"check"}).status, 0);
    } else {
      EXPECT_FALSE(std::filesystem::exists(home.file("DICCIO.dtc")));
      EXPECT_FALSE(std::filesystem::exists(home.file("DICCIO.idx")));
    }
  }
}

}  // namespace
