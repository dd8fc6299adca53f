// Printing from the real zelbra in a terminal (tmux): each print reaches
// its command as a job of its own while the program still runs; a command
// that fails is named on line 25 and its error output never reaches the
// screen; a long print tells its progress on line 25 and a key aborts it;
// and the whole road through a CUPS queue of the test's own (a
// private cupsd with the PDF printer) ends in a PDF with one page for each
// page of the listing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"
#include "tests/support/zelbra_words.h"

namespace fs = std::filesystem;

namespace {

// Bounded waits, generous for a loaded machine and the sanitizer build.
constexpr int kWait = 20000;
constexpr auto kJobWait = std::chrono::seconds(90);

std::string file_text(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
  return found;
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& f : fs::directory_iterator(dir, ignored)) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The output of a shell command line (stderr with it).
std::string output_of(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class E2ePrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("dic-e2e-print-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // zelbra started in the work folder, its program directory on PATH.
  std::unique_ptr<TmuxSession> start(const TmuxSession::Environment& extra) {
    auto session = std::make_unique<TmuxSession>(
        "cd '" + (dir_ / "work").string() + "' && PATH='" + DIC_BIN_DIR + "':\"$PATH\" exec zelbra", extra);
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->wait_for("Castellán-Astur", kWait)) << session->capture();
    return session;
  }

  // Adds the words with their translations, each in both directions.
  static void add_words(TmuxSession& s, const std::vector<std::pair<std::string, std::string>>& words) {
    for (const auto& [word, translation] : words)
      ASSERT_TRUE(zelbra_add(s, word, translation, kZelbraCastilianColumn, kWait)) << s.capture();
  }

  // F4 on the empty word field lists the direction; the page length typed
  // at the prompt and F4 print it.
  static void print_listing(TmuxSession& s, const std::string& page_length = "") {
    s.send_keys({"F4"});
    ASSERT_TRUE(s.wait_for("[F4] Emprentora", kWait)) << s.capture();
    if (!page_length.empty()) s.send_text(page_length);
    s.send_keys({"F4"});
  }

  static void quit(TmuxSession& s) {
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit(kWait), 0) << s.capture();
  }

  fs::path dir_;
};

TEST_F(E2ePrinting, EachPrintIsAJobWhileTheProgramRuns) {
  const fs::path jobs = dir_ / "jobs";
  fs::create_directories(jobs);
  // A command that writes each job it gets to a file of its own.
  auto s = start({{"DIC_PRINTER", "|cat > \"$(mktemp '" + jobs.string() + "/job-XXXXXX')\""}});
  add_words(*s, {{"casa", "casa"}, {"perro", "perru"}});
  for (std::size_t job = 1; job <= 2; ++job) {
    SCOPED_TRACE(job);
    print_listing(*s);
    ASSERT_TRUE(s->wait_for("Escriba una pallabra", kWait)) << s->capture();
    // The job has arrived whole (the command has ended), the program runs on.
    const std::vector<fs::path> files = files_in(jobs);
    ASSERT_EQ(files.size(), job);
    for (const fs::path& f : files) {
      const std::string text = file_text(f);
      EXPECT_EQ(count(text, "P\u00e1xina :    1"), 1u) << text;
      EXPECT_NE(text.find("  PERRO.................... PERRU"), std::string::npos) << text;
      EXPECT_EQ(count(text, "\f"), 1u) << text;
      EXPECT_EQ(text.back(), '\f');
    }
    EXPECT_EQ(s->wait_exit(0), -1) << "zelbra has ended";
  }
  quit(*s);
}

TEST_F(E2ePrinting, AFailingCommandIsNamedAndItsErrorsStayOffTheScreen) {
  auto s = start({{"DIC_PRINTER", "|cat >/dev/null; echo 'lpr: la cola no existe' >&2; echo DIC-SEGUNDA >&2; exit 2"}});
  add_words(*s, {{"casa", "casa"}});
  // The screen before the print, but for line 25, which then tells the
  // pair just added.
  std::vector<std::string> before;
  for (int row = 1; row <= 24; ++row) before.push_back(s->row(row));
  print_listing(*s);
  ASSERT_TRUE(s->wait_for("Pulse una tecla.", kWait)) << s->capture();
  const std::string shown = s->capture();
  EXPECT_EQ(s->row(25).rfind(" Impresora |cat >/dev/nul...: código 2: lpr: la cola no existe. Pulse una tecla.", 0),
            0u)
      << shown;
  EXPECT_EQ(count(shown, "lpr:"), 1u) << shown;
  EXPECT_EQ(shown.find("DIC-SEGUNDA"), std::string::npos) << shown;
  s->send_keys({"x"});
  ASSERT_TRUE(s->wait_for("Escriba una pallabra", kWait)) << s->capture();
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(s->row(row), before[row - 1]) << "row " << row;
  EXPECT_EQ(s->row(25), std::string(80, ' '));
  quit(*s);
}

// A print of thousands of entries into a command that takes its time (more
// than its pipe holds, so the print waits for it): line 25 counts the
// entries while the print runs, a key typed meanwhile aborts it, and the
// main screen then says how far it came and where it went.
TEST_F(E2ePrinting, LineTwentyFiveFollowsALongPrintAndAKeyAbortsIt) {
  constexpr int kPairs = 5000;
  {
    std::ofstream pairs(dir_ / "pairs.tsv");
    for (int i = 0; i < kPairs; ++i) pairs << "WORD" << 10000 + i << "\tPALLABRA\n";
  }
  const std::string imported = output_of("cd " + quoted((dir_ / "work").string()) + " && DIC_HOME=. " +
                                         quoted(std::string(DIC_BIN_DIR) + "/dicmd") + " import --empty " +
                                         quoted((dir_ / "pairs.tsv").string()));
  ASSERT_NE(imported.find("10000 entries added"), std::string::npos) << imported;
  const std::string command = "|sleep 3; cat >/dev/null";
  auto s = start({{"DIC_PRINTER", command}});
  print_listing(*s);
  ASSERT_TRUE(s->wait_for(" Emprentando: ", kWait)) << s->capture();
  const std::string progress = s->row(25);
  EXPECT_NE(progress.find(" entraes (WORD"), std::string::npos) << progress;
  EXPECT_NE(progress.find("). Cualisquier tecla ataya."), std::string::npos) << progress;
  s->send_keys({"x"});
  ASSERT_TRUE(s->wait_for(" Emprentaci\u00f3n atayada tres ", kWait)) << s->capture();
  const std::string told = s->row(25);
  const int printed = std::atoi(told.substr(told.find("tres ") + 5).c_str());
  EXPECT_GT(printed, 0) << told;
  EXPECT_LT(printed, kPairs) << told;
  EXPECT_NE(told.find(" entraes (" + command + ")."), std::string::npos) << told;
  quit(*s);
}

// A cupsd of the test's own: its configuration, spool, logs and socket in a
// temporary folder, the PDF printer's configuration bound over the system's
// one in a mount namespace of cupsd's alone (the backend reads it from a
// fixed place), so that nothing of the machine's CUPS set-up is touched.
class PrivateCups {
 public:
  explicit PrivateCups(const fs::path& dir) : dir_(dir) {}
  PrivateCups(const PrivateCups&) = delete;
  ~PrivateCups() { stop(); }

  // "" when cupsd runs with the PDF queue; otherwise why it cannot.
  std::string start() {
    for (const char* needed : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat",
                               "/usr/bin/pdfinfo", "/usr/bin/unshare", "/usr/lib/cups/backend/cups-pdf",
                               "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "/etc/cups/cups-pdf.conf"})
      if (!fs::exists(needed)) return std::string(needed) + " is not installed";
    if (::geteuid() != 0) return "a private cupsd with the PDF backend needs root";
    for (const char* sub : {"root", "spool/tmp", "cache", "state", "log", "out", "pdfspool"})
      fs::create_directories(dir_ / sub);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::string d = dir_.string();
    std::ofstream(dir_ / "root/cupsd.conf") << "Listen " << socket() << "\n"
                                            << "LogLevel info\nWebInterface No\nBrowsing No\n"
                                               "DefaultAuthType None\n"
                                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                               "  </Limit>\n</Policy>\n";
    std::ofstream(dir_ / "root/cups-files.conf") << "ServerRoot " << d << "/root\nRequestRoot " << d
                                                 << "/spool\nTempDir " << d << "/spool/tmp\nCacheDir " << d
                                                 << "/cache\nStateDir " << d << "/state\nErrorLog " << d
                                                 << "/log/error_log\nAccessLog " << d
                                                 << "/log/access_log\nPageLog " << d
                                                 << "/log/page_log\nSystemGroup root\nFileDevice No\n";
    std::ofstream(dir_ / "cups-pdf.conf") << "Out " << d << "/out\nAnonDirName " << d << "/out\nSpool " << d
                                          << "/pdfspool\nGrp root\n";
    const std::string script = "mount --bind " + quoted(d + "/cups-pdf.conf") +
                               " /etc/cups/cups-pdf.conf && exec /usr/sbin/cupsd -f -c " +
                               quoted(d + "/root/cupsd.conf") + " -s " + quoted(d + "/root/cups-files.conf");
    pid_ = ::fork();
    if (pid_ == 0) {
      int log = ::open((d + "/log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::setpgid(0, 0);
      ::execl("/usr/bin/unshare", "unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
              script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) return "fork failed";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output_of(cups("lpstat -r")).find("scheduler is running") == std::string::npos) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd did not start: " + file_text(dir_ / "log/cupsd.out") + file_text(dir_ / "log/error_log");
      }
      if (std::chrono::steady_clock::now() > until) return "cupsd did not answer: " + file_text(dir_ / "log/error_log");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }

  std::string socket() const { return (dir_ / "cups.sock").string(); }
  fs::path out() const { return dir_ / "out"; }
  std::string error_log() const { return file_text(dir_ / "log/error_log"); }
  // A command line run against this cupsd.
  std::string cups(const std::string& command) const { return "CUPS_SERVER=" + quoted(socket()) + " " + command; }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_F(E2ePrinting, ThroughACupsQueueOnePdfPageForEachPageOfTheListing) {
  PrivateCups cups(dir_ / "cups");
  const std::string why_not = cups.start();
  if (!why_not.empty()) GTEST_SKIP() << "no private cupsd here: " << why_not;
  ASSERT_EQ(std::system(cups.cups("lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd "
                                   ">/dev/null 2>&1")
                            .c_str()),
            0)
      << cups.error_log();

  auto s = start({{"DIC_PRINTER", "|lp -d PDF"}, {"CUPS_SERVER", cups.socket()}});
  // Seven entries at ten lines a page (three entries a page): three pages.
  add_words(*s, {{"abeya", "abeya"}, {"bosque", "monte"}, {"casa", "casa"}, {"dedo", "deu"},
                 {"escuela", "escuela"}, {"fuego", "fueu"}, {"gato", "gatu"}});
  print_listing(*s, "10");
  ASSERT_TRUE(s->wait_for("Escriba una pallabra", kWait)) << s->capture();
  EXPECT_EQ(s->capture().find("request id"), std::string::npos) << s->capture();
  quit(*s);

  // The job, bounded: done when CUPS lists it as completed and the PDF is there.
  const auto until = std::chrono::steady_clock::now() + kJobWait;
  std::vector<fs::path> pdfs;
  for (;;) {
    pdfs = files_in(cups.out());
    const std::string completed = output_of(cups.cups("lpstat -W completed -o PDF"));
    if (!pdfs.empty() && completed.find("PDF-1") != std::string::npos) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until)
        << "the job did not complete: " << output_of(cups.cups("lpstat -W all -l -o")) << cups.error_log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string info = output_of("pdfinfo " + quoted(pdfs[0].string()));
  EXPECT_NE(info.find("\nPages:           3\n"), std::string::npos) << info;
}

}  // namespace
