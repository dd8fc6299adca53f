// dic serve with the real dicod and the Debian dict client, on a free port of
// 127.0.0.1: the databases, strategies and source it names; DEFINE of a
// word, of an inflected form and of a slip (through the client's MATCH
// after a failed DEFINE); MATCH with each strategy; a pair added while it
// serves, answered at the next query; and what no client should send, a
// damaged dictionary and one that changes the whole time, each answered
// clearly while the server goes on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/tools/dicod/served_dictionary.h"

using namespace served_test;

namespace {

const char* kPairs =
    "casa\tcasa\n"
    "casa\tllar\n"
    "casar\tcasar\n"
    "casaca\tcasaca\n"
    "cantar\tcantar\n"
    "canción\tcanción\n"
    "perro\tperru\n"
    "perrero\tperreru\n"
    "tener\ttener\n"
    "hogar\tllar\n"
    "árbol\tárbol\n"
    "representación\trepresentación\n"
    "ñu\tñu\n";

class Served : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!can_serve(&why)) GTEST_SKIP() << why;
    home_ = std::make_unique<Home>(kPairs);
    ASSERT_TRUE(home_->made()) << home_->import_output;
  }
  // The server of a test; stopped by its destructor at the latest.
  std::unique_ptr<Server> serve(const std::vector<std::string>& options = {}) {
    auto s = std::make_unique<Server>(home_->path(), options);
    EXPECT_TRUE(s->ready()) << s->log();
    return s;
  }
  std::unique_ptr<Home> home_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Served, NamesItsDatabasesStrategiesAndSource) {
  auto server = serve();
  const Outcome databases = dict(server->port(), "-D");
  EXPECT_TRUE(has(databases.out, "spa-ast") && has(databases.out, "ast-spa")) << databases.out;
  const Outcome strategies = dict(server->port(), "-S");
  for (const char* s : {"exact", "prefix", "folded", "form", "near", "tiers"})
    EXPECT_TRUE(has(strategies.out, s)) << s << "\n" << strategies.out;
  const Outcome info = dict(server->port(), "-i spa-ast");
  EXPECT_TRUE(has(info.out, "FreeDict") && has(info.out, "GPL-3+") && has(info.out, "dict-freedict-spa-ast"))
      << info.out;
  EXPECT_EQ(server->stop(), 0) << server->log();
}

TEST_F(Served, DefinesAWordAFormAndASlip) {
  auto server = serve();
  struct Case {
    const char* args;
    std::vector<const char*> shown;
  };
  const Case cases[] = {
      {"-d spa-ast casa", {"CASA", "LLAR"}},
      {"-d spa-ast CASA", {"CASA", "LLAR"}},
      {"-d spa-ast cancion", {"CANCIÓN"}},
      {"-d spa-ast cantábamos", {"CANTAR", "cantábamos: a form of cantar", "imperfect indicative"}},
      {"-d ast-spa tien", {"TENER", "a form of tener"}},
      // read whole and as typed, and with the accents it lacks
      {"-d spa-ast cantabamos", {"CANTAR", "cantabamos: a form of cantar"}},
      {"-d spa-ast árboles", {"ÁRBOL", "árboles: a form of árbol"}},
      {"-d spa-ast representaciones", {"REPRESENTACIÓN", "representaciones: a form of representación"}},
      {"-d ast-spa llar", {"LLAR", "CASA", "HOGAR"}},
      // The real initial of a headword stored with its initial made plain.
      {"-d spa-ast árbol", {"ÁRBOL\n     ÁRBOL"}},
      {"-d spa-ast arbol", {"ÁRBOL\n     ÁRBOL"}},
      {"-d ast-spa ñu", {"ÑU\n     ÑU"}},
      {"-d spa-ast -m -s folded arbol", {"spa-ast:  ÁRBOL\n"}},
      // No definition: the client asks with the default strategy, "."
      {"-d spa-ast perrro", {"No definitions found for \"perrro\", perhaps you mean:", "PERRO"}},
  };
  for (const Case& c : cases) {
    const Outcome r = dict(server->port(), c.args);
    for (const char* s : c.shown) EXPECT_TRUE(has(r.out, s)) << c.args << ": " << s << "\n" << r.out;
  }
  const Outcome none = dict(server->port(), "-d spa-ast xyzzy");
  EXPECT_TRUE(has(none.out, "No definitions found for \"xyzzy\"")) << none.out;
  EXPECT_FALSE(has(none.out, "perhaps")) << none.out;
}

// The reading of an inflected form stands apart from the translations: a
// client that drops blank lines and leading spaces still tells them apart.
TEST_F(Served, TheReadingOfAFormIsSetApartFromTheTranslations) {
  auto server = serve();
  for (const char* command : {"DEFINE spa-ast cantábamos\r\n", "DEFINE ast-spa tien\r\n"}) {
    Connection c(server->port());
    ASSERT_TRUE(c.send(command));
    const std::string reply = c.reply();
    ASSERT_EQ(final_code(reply), 250) << reply;
    // The definition's lines, between its 151 heading and its dot.
    std::vector<std::string> lines;
    std::istringstream in(reply.substr(reply.find("\n151 ") + 1));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line != ".") lines.push_back(line);
    ASSERT_GE(lines.size(), 4u) << reply;
    size_t readings = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].rfind("   ", 0) == 0) {
        EXPECT_FALSE(has(lines[i], "a form of")) << "a reading taken for a translation:\n" << reply;
      } else if (has(lines[i], "a form of")) {
        ++readings;
        EXPECT_TRUE(lines[i].front() == '[' && lines[i].back() == ']') << lines[i];
        // After a blank line, or after another reading.
        EXPECT_TRUE(lines[i - 1].empty() || lines[i - 1].front() == '[') << reply;
      }
    }
    EXPECT_GE(readings, 1u) << reply;
  }
}

// OPTION MIME, which GoldenDict sends on every connection before it asks
// anything: the banner offers it, and the replies that follow carry their
// headers and are answered as before.
TEST_F(Served, AnswersAClientThatAsksForMimeHeaders) {
  auto server = serve();
  Connection c(server->port());
  EXPECT_TRUE(has(c.banner(), "<mime")) << c.banner();
  struct Step {
    const char* command;
    int code;
    std::vector<const char*> shown;
  };
  const Step steps[] = {
      {"CLIENT GoldenDict\r\n", 250, {}},
      {"OPTION MIME\r\n", 250, {}},
      {"DEFINE spa-ast casa\r\n", 250, {"151 \"casa\" spa-ast", "CASA\n", "   LLAR\n"}},
      {"MATCH spa-ast prefix cas\r\n", 250, {"152 ", "spa-ast \"CASACA\""}},
      {"DEFINE spa-ast xyzzy\r\n", 552, {}},
      {"QUIT\r\n", 221, {}},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(c.send(s.command)) << s.command;
    const std::string reply = c.reply();
    EXPECT_EQ(final_code(reply), s.code) << s.command << reply;
    for (const char* part : s.shown) EXPECT_TRUE(has(reply, part)) << s.command << part << "\n" << reply;
  }
}

// The server loads the analysers of both languages once, before its
// connections: with their files gone after its start, each connection still
// reads forms in both languages (and no connection needs the generators).
TEST_F(Served, TheAnalysersAreLoadedOnceBeforeTheConnections) {
  char name[] = "/tmp/dic-forms-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const fs::path forms = name;
  for (const char* file : {"spa-ast.automorf.bin", "ast-spa.automorf.bin"})
    fs::copy_file(fs::path("/usr/share/apertium/apertium-spa-ast") / file, forms / file);
  ::setenv("DIC_WORD_FORMS_DIR", forms.c_str(), 1);
  auto server = serve();
  ::unsetenv("DIC_WORD_FORMS_DIR");
  fs::remove_all(forms);
  for (int round = 0; round < 2; ++round) {  // each a connection of its own
    const Outcome castilian = dict(server->port(), "-d spa-ast cantábamos");
    EXPECT_TRUE(has(castilian.out, "cantábamos: a form of cantar")) << castilian.out << server->log();
    const Outcome asturian = dict(server->port(), "-d ast-spa tien");
    EXPECT_TRUE(has(asturian.out, "tien: a form of tener")) << asturian.out;
  }
  EXPECT_EQ(server->stop(), 0) << server->log();
}

TEST_F(Served, MatchesWithEachStrategy) {
  auto server = serve();
  struct Case {
    const char* args;
    const char* listed;  // the matches as the client lists them
  };
  const Case cases[] = {
      {"-d spa-ast -m -s exact casa", "spa-ast:  CASA\n"},
      {"-d spa-ast -m -s prefix cas", "spa-ast:  CASA  CASACA  CASAR\n"},
      {"-d spa-ast -m -s folded cancion", "spa-ast:  CANCIÓN\n"},
      {"-d spa-ast -m -s form cantábamos", "spa-ast:  CANTAR\n"},
      {"-d ast-spa -m -s form tien", "ast-spa:  TENER\n"},
      {"-d spa-ast -m -s form cantabamos", "spa-ast:  CANTAR\n"},
      {"-d spa-ast -m -s form representaciones", "spa-ast:  REPRESENTACIÓN\n"},
      // The default: every tier in order (the word itself, then what
      // begins with it).
      {"-d spa-ast -m casa", "spa-ast:  CASA  CASACA  CASAR\n"},
      // The server's own strategies, over every headword.
      {"-d spa-ast -m -s lev perrro", "spa-ast:  PERRERO  PERRO\n"},
      {"-d ast-spa -m -s suffix ru", "ast-spa:  PERRERU  PERRU\n"},
      {"-d spa-ast -m -s lev arbol", "spa-ast:  ÁRBOL\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = dict(server->port(), c.args);
    EXPECT_EQ(r.out, c.listed) << c.args;
  }
  // Near spellings, both at distance 1 here.
  for (const char* args : {"-d spa-ast -m -s near perrro", "-d spa-ast -m -s . perrro", "-d spa-ast -m perrro"}) {
    const Outcome r = dict(server->port(), args);
    EXPECT_TRUE(has(r.out, "spa-ast:  PERR") && has(r.out, " PERRO") && has(r.out, " PERRERO")) << args << "\n" << r.out;
  }
  // Near spellings are for a word that matches nothing.
  const Outcome near = dict(server->port(), "-d spa-ast -m -s near casa");
  EXPECT_TRUE(has(near.out, "No matches found")) << near.out;
}

TEST_F(Served, APairAddedMeanwhileIsAnsweredAtTheNextQuery) {
  auto server = serve();
  const Outcome before = dict(server->port(), "-d spa-ast gato");
  EXPECT_TRUE(has(before.out, "No definitions found")) << before.out;
  std::ofstream(home_->path() / "more.tsv") << "gato\tgatu\n";
  const Outcome imported = dicmd(home_->path(), "import '" + (home_->path() / "more.tsv").string() + "'");
  ASSERT_EQ(imported.status, 0) << imported.out;
  const Outcome after = dict(server->port(), "-d spa-ast gato");
  EXPECT_TRUE(has(after.out, "GATO") && has(after.out, "GATU")) << after.out;
  const Outcome reverse = dict(server->port(), "-d ast-spa gatu");
  EXPECT_TRUE(has(reverse.out, "GATO")) << reverse.out;
}

// A word no dictionary holds, text that is not UTF-8 and a strategy the
// server lacks each get their reply, and the connection goes on.
TEST_F(Served, BadWordsGetAReplyAndTheConnectionGoesOn) {
  auto server = serve();
  Connection c(server->port());
  ASSERT_EQ(c.banner().substr(0, 4), "220 ");
  struct Case {
    const char* name;
    std::string command;
    int code;
  };
  const Case cases[] = {
      {"a 100 kB word", "DEFINE spa-ast " + std::string(100000, 'a') + "\r\n", 552},
      {"a 100 kB word to match", "MATCH spa-ast prefix " + std::string(100000, 'c') + "\r\n", 552},
      // The server reads a word up to its first byte that is not UTF-8:
      // "ca", which is no headword, and the beginning of several.
      {"invalid UTF-8", "DEFINE spa-ast ca\xff\xfe" "sa\r\n", 552},
      {"invalid UTF-8 to match", "MATCH spa-ast prefix ca\xff" "sa\r\n", 250},
      // The server's own reading of a line cut inside a character.
      {"a cut character", "MATCH spa-ast . \xc3\r\n", 501},
      {"an unknown strategy", "MATCH spa-ast nosuch casa\r\n", 551},
      {"an unknown database", "DEFINE xyz-abc casa\r\n", 550},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.send(k.command)) << k.name;
    const std::string reply = c.reply();
    EXPECT_EQ(final_code(reply), k.code) << k.name << "\n" << reply;
    ASSERT_TRUE(c.send("DEFINE spa-ast casa\r\n"));
    const std::string next = c.reply();
    EXPECT_EQ(final_code(next), 250) << "after " << k.name << "\n" << next;
    EXPECT_TRUE(has(next, "LLAR")) << next;
  }
  EXPECT_EQ(server->stop(), 0) << server->log();
}

// A line that never ends is cut at the idle limit and its connection
// ended; the server answers others meanwhile and after.
TEST_F(Served, AnEndlessLineEndsItsConnectionOnly) {
  auto server = serve({"--idle", "2"});
  Connection endless(server->port());
  ASSERT_EQ(endless.banner().substr(0, 4), "220 ");
  const std::string chunk(64 * 1024, 'a');
  ASSERT_TRUE(endless.send("DEFINE spa-ast "));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool answered_meanwhile = false;
  while (std::chrono::steady_clock::now() < until && endless.send(chunk)) {
    if (!answered_meanwhile) {
      Connection other(server->port());
      answered_meanwhile = other.send("DEFINE spa-ast casa\r\n") && final_code(other.reply()) == 250;
    }
  }
  EXPECT_TRUE(endless.closed_within(60));
  EXPECT_TRUE(answered_meanwhile);
  Connection after(server->port());
  ASSERT_TRUE(after.send("DEFINE spa-ast casa\r\n"));
  EXPECT_EQ(final_code(after.reply()), 250);
}

// More connections at once than the server serves, each from an address
// of its own (one address holds only a quarter of them): the others wait
// their turn in its queue, and every one is answered.
TEST_F(Served, ManyConnectionsAtOnceAreEachAnswered) {
  auto server = serve({"--max", "4"});
  constexpr int kClients = 9;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      Connection c(server->port(), "127.0.1." + std::to_string(i + 1));
      if (c.banner().rfind("220 ", 0) != 0) return;
      if (c.send("DEFINE spa-ast casa\r\n") && final_code(c.reply()) == 250) ++answered;
      c.send("QUIT\r\n");
      c.reply();
    });
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(answered.load(), kClients) << server->log();
}

// The data file's record of CASA no longer holds what its index entry says.
void damage_casa(const fs::path& home) {
  std::string bytes;
  {
    std::ifstream in(home / "DICCIO.dtc", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    bytes = s.str();
  }
  const size_t at = bytes.find("ECASA      ");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = 'O';
  std::ofstream(home / "DICCIO.dtc", std::ios::binary) << bytes;
}

TEST_F(Served, ADamagedDictionaryGetsAnErrorReplyNotACrash) {
  auto server = serve();
  damage_casa(home_->path());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const char* command : {"DEFINE spa-ast casa\r\n", "MATCH spa-ast prefix cas\r\n"}) {
    Connection c(server->port());
    ASSERT_TRUE(c.send(command));
    std::string partial;
    const std::string reply = c.reply(&partial);
    EXPECT_EQ(final_code(reply), 420) << reply << partial;
    EXPECT_TRUE(has(reply, "damaged") && has(reply, "dic check")) << reply;
    // 420 ends the connection, as the protocol has it.
    EXPECT_TRUE(c.closed_within(10));
  }
  // The server itself goes on.
  Connection c(server->port());
  EXPECT_EQ(c.banner().substr(0, 4), "220 ");
  ASSERT_TRUE(c.send("SHOW DB\r\n"));
  EXPECT_EQ(final_code(c.reply()), 250);
  EXPECT_EQ(server->stop(), 0) << server->log();
}

// Files that change the whole time (each is touched every few
// milliseconds, as a writer at work changes them) are never read as they
// stand: the reply is a temporary failure, and the next query, once they
// are quiet, is answered.
TEST_F(Served, ADictionaryThatKeepsChangingGetsATemporaryFailure) {
  auto server = serve();
  std::atomic<bool> stop{false};
  // Two writers, so that the files stay young even when the machine is busy
  // and one of them waits for its turn.
  const auto touch = [&] {
    const std::string data = (home_->path() / "DICCIO.dtc").string();
    const std::string index = (home_->path() / "DICCIO.idx").string();
    while (!stop) {
      ::utimensat(AT_FDCWD, data.c_str(), nullptr, 0);
      ::utimensat(AT_FDCWD, index.c_str(), nullptr, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::thread writer(touch), second_writer(touch);
  std::string reply;
  {
    Connection c(server->port());
    c.send("DEFINE spa-ast casa\r\n");
    reply = c.reply();
  }
  stop = true;
  writer.join();
  second_writer.join();
  EXPECT_EQ(final_code(reply), 420) << reply;
  EXPECT_TRUE(has(reply, "kept changing") && has(reply, "try again")) << reply;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Connection c(server->port());
  ASSERT_TRUE(c.send("DEFINE spa-ast casa\r\n"));
  EXPECT_EQ(final_code(c.reply()), 250);
}

// One connection on standard input and output, as inetd or a systemd
// socket gives it.
TEST_F(Served, ServesOneConnectionOnItsStandardInputForInetd) {
  const Outcome r = serve_inetd(home_->path(), "DEFINE spa-ast casa\r\nMATCH ast-spa form tien\r\nQUIT\r\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "220 ") && has(r.out, "150 1 definitions found") && has(r.out, "   LLAR") &&
              has(r.out, "ast-spa \"TENER\"") && has(r.out, "221 bye"))
      << r.out;
  // A damaged dictionary: the 420 goes to the standard output as well.
  damage_casa(home_->path());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Outcome damaged = serve_inetd(home_->path(), "DEFINE spa-ast casa\r\nQUIT\r\n");
  EXPECT_TRUE(has(damaged.out, "420 Server temporarily unavailable: spa-ast: the dictionary is damaged")) << damaged.out;
  EXPECT_FALSE(has(damaged.out, "221 bye")) << damaged.out;
}

// dic serve's own refusals, before any server starts.
TEST_F(Served, ServeRefusesBadOptionsNamingThem) {
  struct Case {
    std::vector<std::string> options;
    const char* said;
  };
  const Case cases[] = {
      {{"--port", "0"}, "--port wants a whole number from 1 to 65535, not \"0\""},
      {{"--port", "http"}, "--port wants a whole number"},
      {{"--idle", "-3"}, "--idle wants a whole number"},
      {{"--per-address", "0"}, "--per-address wants a whole number from 1 to 1024, not \"0\""},
      {{"--max", "4", "--per-address", "5"}, "--per-address 5 is more than the 4 connections of --max"},
      {{"--loud"}, "unknown option \"--loud\""},
  };
  for (const Case& c : cases) {
    Server s(home_->path(), c.options);
    EXPECT_FALSE(s.ready());
    EXPECT_TRUE(has(s.log(), c.said)) << s.log();
    EXPECT_EQ(s.stop(), 2);
  }
  // No dictionary there yet.
  const fs::path empty = home_->path() / "empty";
  fs::create_directories(empty);
  Server none(empty);
  EXPECT_FALSE(none.ready());
  EXPECT_TRUE(has(none.log(), "serve: there is no dictionary in " + empty.string() + " yet")) << none.log();
  EXPECT_EQ(none.stop(), 5);
}

}  // namespace
