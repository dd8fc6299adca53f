// The dicod module "dic": the dictionary's two directions as the databases
// spa-ast and ast-spa of a dicod server (see served_answers.h for what they
// answer).  dicod loads it with
//
//   load-module dic { command "dic home=/the/dictionary/directory load-forms"; }
//   database { name "spa-ast"; handler "dic"; }
//   database { name "ast-spa"; handler "dic"; }
//
// and, for a daemon that listens itself, peers=FILE per-address=N: each
// connection takes one of N slots of its client's address, locks on bytes
// of FILE that its process holds until it ends, so that one address cannot
// hold every connection the server serves at once; a connection beyond them
// is answered "420 Server temporarily unavailable" instead of the banner;
// and verbose=yes: the server's messages below warnings are told too, with
// a line for each connection and each query (without it, a GoldenDict
// session, which opens a connection for each key typed, fills a screen).
//
// At start the module adds its strategies (folded, form, near, tiers) to the
// server's and makes tiers the default ("."); with load-forms it loads the
// word-form analysers too, for every connection to share.
//
// A query the dictionary cannot answer now (it kept changing the whole time
// it was read, it is damaged, or it is not there) gets the reply RFC 2229
// allows at any point, "420 Server temporarily unavailable", with the
// reason, and the connection ends: a module has no other way to give a
// reply of its own, and the server goes on with its other connections.  A
// word that is no word (not UTF-8, or longer than any) simply matches
// nothing: "552 No match".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <dico.h>
}

#include "dictionary/word_forms.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/headword_spellings.h"
#include "tools/dicod_module/served_answers.h"

namespace {

std::string g_home;
// The file of the address slots, and the slots of one address; none when
// per-address is not given (inetd's connection).
std::string g_peers;
long g_per_address = 0;
// Whether the server's messages below warnings are told.
bool g_verbose = false;
// The client's address, for what verbose=yes tells.
std::string g_peer;

struct Database {
  const Direction* direction;
};

struct Result {
  std::vector<std::string> items;  // headwords of a MATCH, texts of a DEFINE
};

char* copy_of(const std::string& text) {
  char* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p != nullptr) std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

// The connection to the client: the connected stream socket of this process
// (a daemon's connection process, or inetd's socket on 0 and 1), else the
// standard output.  Found once: a process serves one connection.
int find_client_descriptor() {
  for (int fd = 0; fd < 1024; ++fd) {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) continue;
    sockaddr_storage peer;
    socklen_t peer_length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0) return fd;
  }
  return 1;
}

int client_descriptor() {
  static const int fd = find_client_descriptor();
  return fd;
}

// The server's messages, for the server and every connection's process:
// each whole, in one write, so that the lines of processes at work at once
// do not run into each other on the standard error they share.  Below
// warnings only with verbose=yes, and never that a connection's process
// ended well (the server's own line after each connection).
void print_log(int level, int exit_code, int error_code, const char* format, va_list args) {
  (void)exit_code;
  const int severity = std::min(level & L_MASK, L_EMERG);
  if (severity < L_WARN && (!g_verbose || severity == L_DEBUG)) return;
  static const char* const kSeverities[] = {"Debug", "Info", "Notice", "Warning", "Error", "Critical", "Alert",
                                            "Emergency"};
  char text[2048];
  int n = std::snprintf(text, sizeof text, "%s: %s: ", dico_program_name != nullptr ? dico_program_name : "dicod",
                        kSeverities[severity]);
  if (n < 0) return;
  size_t used = std::min(static_cast<size_t>(n), sizeof text - 1);
  n = std::vsnprintf(text + used, sizeof text - used, format, args);
  if (n > 0) used = std::min(used + static_cast<size_t>(n), sizeof text - 1);
  if (error_code != 0) {
    n = std::snprintf(text + used, sizeof text - used, ": %s", std::strerror(error_code));
    if (n > 0) used = std::min(used + static_cast<size_t>(n), sizeof text - 1);
  }
  text[used++] = '\n';
  (void)!::write(2, text, used);
}

// The client's address, as text ("" when the connection is no socket).
std::string peer_text(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = "";
  if (peer.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
  }
  return text;
}

// Where the slots of an address begin in the file of slots, in slots: an
// IPv4 address (and an IPv6 one that maps it) has its own place; an IPv6
// address is hashed into a range above them.
off_t address_key(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) return ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr);
  const auto* bytes = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr.s6_addr;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, kMapped, 12) == 0)
    return (off_t{bytes[12]} << 24) | (off_t{bytes[13]} << 16) | (off_t{bytes[14]} << 8) | bytes[15];
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (int i = 0; i < 16; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return (off_t{1} << 32) + static_cast<off_t>(hash % (std::uint64_t{1} << 40));
}

// "420 ..." to the client (before or in place of any reply of the server).
void say_unavailable(const std::string& why) {
  const std::string line = "420 Server temporarily unavailable: " + why + "\r\n";
  const int fd = client_descriptor();
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Takes a free slot of the client's address for this connection's process
// (the system drops its lock when the process ends, however it ends), or
// answers 420 and ends the connection when the address holds them all.
void take_address_slot(const sockaddr_storage& peer, const std::string& address) {
  const int fd = ::open(g_peers.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    dico_log(L_ERR, errno, "dic: the slots of client addresses %s cannot be opened", g_peers.c_str());
    return;  // served all the same: the limit is a guard, not a condition
  }
  const off_t first = address_key(peer) * g_per_address;
  for (long i = 0; i < g_per_address; ++i) {
    struct flock slot {};
    slot.l_type = F_WRLCK;
    slot.l_whence = SEEK_SET;
    slot.l_start = first + i;
    slot.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &slot) == 0) return;  // held while fd is open: the whole connection
  }
  ::close(fd);
  dico_log(L_INFO, 0, "dic: %s holds %ld connections already: this one is refused", address.c_str(), g_per_address);
  say_unavailable("too many connections from " + address + " at once (" + std::to_string(g_per_address) +
                  "); try again later");
  std::exit(0);
}

// At the start of each connection, in its own process, before the banner.
// The server opens each database then; this is done at the first.
int module_open(dico_handle_t) {
  static bool set = false;
  if (set) return 0;
  set = true;
  const int fd = client_descriptor();
  const bool daemon = !g_peers.empty();
  if (daemon) {
    // The server stops without ending its connections' processes: each
    // ends with it.
    const pid_t server = ::getppid();
    (void)::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    if (::getppid() != server) std::exit(0);
  }
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
      (peer.ss_family == AF_INET || peer.ss_family == AF_INET6)) {
    const std::string address = peer_text(peer);
    g_peer = address;
    dico_log(L_INFO, 0, "dic: connection from %s", address.c_str());
    if (daemon && g_per_address > 0) take_address_slot(peer, address);
  }
  // The server writes a reply line by line; without this, each line after
  // the first of a reply waits for the client's acknowledgement of the one
  // before (up to 40 ms on Linux, where the client delays it).
  int on = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return 0;
}

// A reply with results goes out whole: from the moment the module hands
// its result over, the lines the server writes (the status line, each
// definition's heading, text and end, and the closing status) are held
// back, and module_free_result, which the server calls once the closing
// status is written, lets them go in one segment.  Each line sent on its
// own would wake the client once more and cost a round through the
// network stack.  The system sends held lines by itself after 200 ms, so a
// result never freed delays its reply without losing it.
void hold_reply(bool on) {
  int value = on ? 1 : 0;
  (void)::setsockopt(client_descriptor(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// "420 ..." to the client, and the end of this connection.
[[noreturn]] void unavailable(const std::string& database, const std::string& why) {
  dico_log(L_ERR, 0, "dic: %s: %s", database.c_str(), why.c_str());
  say_unavailable(database + ": " + why);
  std::exit(0);
}

// The look-up of a query; null (no match) for a word that is no word.
bool look_up(Database* db, const char* word, ServedQuery* out, bool for_define) {
  *out = served_lookup(g_home, *db->direction, word, for_define);
  switch (out->status) {
    case QueryStatus::kAnswered: return true;
    case QueryStatus::kBadWord:
      dico_log(L_NOTICE, 0, "dic: %s: %s", db->direction->name, out->message.c_str());
      return false;
    case QueryStatus::kBusy:
    case QueryStatus::kDamaged:
    case QueryStatus::kUnavailable: unavailable(db->direction->name, out->message);
  }
  return false;
}

int module_init(int argc, char** argv) {
  bool load_forms = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "home=", 5) == 0) {
      g_home = argv[i] + 5;
    } else if (std::strcmp(argv[i], "load-forms") == 0) {
      load_forms = true;
    } else if (std::strcmp(argv[i], "verbose=yes") == 0) {
      g_verbose = true;
    } else if (std::strncmp(argv[i], "peers=", 6) == 0) {
      g_peers = argv[i] + 6;
    } else if (std::strncmp(argv[i], "per-address=", 12) == 0) {
      char* end = nullptr;
      g_per_address = std::strtol(argv[i] + 12, &end, 10);
      if (*end != '\0' || g_per_address < 1 || g_per_address > 1024) {
        dico_log(L_ERR, 0, "dic: per-address wants a whole number from 1 to 1024, not \"%s\"", argv[i] + 12);
        return 1;
      }
    } else {
      dico_log(L_ERR, 0,
               "dic: unknown option \"%s\" "
               "(the module takes home=DIRECTORY, load-forms, peers=FILE, per-address=N and verbose=yes)",
               argv[i]);
      return 1;
    }
  }
  if (g_home.empty()) {
    dico_log(L_ERR, 0, "dic: no dictionary directory: give the module home=DIRECTORY");
    return 1;
  }
  dico_set_log_printer(print_log);
  // A failed read is answered, never the end of the server.
  fatal_report_throw();
  for (const ServedStrategyName& s : kServedStrategies) {
    if (dico_strategy_find(s.name) != nullptr) continue;
    dico_strategy_t made = dico_strategy_create(s.name, s.description);
    if (made == nullptr || dico_strategy_add(made) != 0) {
      dico_log(L_ERR, 0, "dic: the strategy %s cannot be added", s.name);
      return 1;
    }
  }
  dico_set_default_strategy(kTiersStrategy);
  // The word-form analysers of both languages are loaded here, once, in
  // the server before it forks a process for each connection: every
  // connection shares their pages with the server instead of reading the
  // files and building its own, which cost each one some 30 ms and 19 MB a
  // language at its first inflected form.  The generators, which no query
  // uses, are not loaded.  Without them the server still answers, the form
  // tier aside.
  // (Only with load-forms: a server of one connection, under inetd, loads
  // the one it needs at its first inflected form.)
  for (Language language : {Language::kCastilian, Language::kAsturian}) {
    std::string why;
    if (load_forms && !word_analysis_available(language, &why)) dico_log(L_NOTICE, 0, "dic: %s", why.c_str());
  }
  //
  // Nor are huge pages taken, in the server or its connection processes: a
  // connection lives for a few queries, and the index's node cache, whose
  // block asks for huge pages, would have the system clear 2 MB at its
  // first node, more than the small pages all its queries touch.
  (void)::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  return 0;
}

dico_handle_t module_init_db(const char* name, int argc, char** argv) {
  const Direction* direction = direction_of_name(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "direction=", 10) == 0) {
      direction = direction_of_name(argv[i] + 10);
    } else {
      dico_log(L_ERR, 0, "dic: database %s: unknown option \"%s\"", name, argv[i]);
      return nullptr;
    }
  }
  if (direction == nullptr) {
    dico_log(L_ERR, 0, "dic: database %s: name it spa-ast or ast-spa, or give direction=spa-ast or ast-spa", name);
    return nullptr;
  }
  return reinterpret_cast<dico_handle_t>(new Database{direction});
}

int module_free_db(dico_handle_t hp) {
  delete reinterpret_cast<Database*>(hp);
  return 0;
}

char* module_db_info(dico_handle_t hp) { return copy_of(served_info(*reinterpret_cast<Database*>(hp)->direction)); }

char* module_db_descr(dico_handle_t hp) {
  return copy_of(served_description(*reinterpret_cast<Database*>(hp)->direction));
}

// A strategy of the server's that tests each headword (lev, soundex, re,
// ...) through its selector, over every headword of the direction, in
// lower case as a user types them.
dico_result_t match_each(Database* db, const dico_strategy_t strat, const char* word) {
  if (std::strlen(word) > kLongestServedWord) return nullptr;
  std::vector<std::string> headwords;
  const ServedQuery q = served_headwords(g_home, *db->direction, &headwords);
  if (q.status != QueryStatus::kAnswered) unavailable(db->direction->name, q.message);
  dico_key key;
  if (dico_key_init(&key, strat, word) != 0) return nullptr;
  auto* r = new Result;
  for (const std::string& h : headwords)
    if (dico_key_match(&key, lower_text(h).c_str())) r->items.push_back(h);
  dico_key_deinit(&key);
  hold_reply(true);
  return reinterpret_cast<dico_result_t>(r);
}

// With verbose=yes, a line for each query: who asked what, and how many
// answers it got (none when the reply is 552).
void tell_query(const char* command, const Database* db, const char* strategy, const char* word, const Result* r) {
  if (!g_verbose) return;
  const size_t n = r == nullptr ? 0 : r->items.size();
  dico_log(L_INFO, 0, "dic: %s: %s %s%s%s %.64s: %zu %s", g_peer.empty() ? "-" : g_peer.c_str(), command,
           db->direction->name, strategy != nullptr ? " " : "", strategy != nullptr ? strategy : "", word, n,
           std::strcmp(command, "DEFINE") == 0 ? (n == 1 ? "definition" : "definitions") : (n == 1 ? "match" : "matches"));
}

dico_result_t match_result(Database* db, const dico_strategy_t strat, const char* word) {
  ServedStrategy strategy;
  if (!served_strategy(strat->name, &strategy)) {
    if (strat->sel == nullptr) return nullptr;
    return match_each(db, strat, word);
  }
  ServedQuery q;
  if (!look_up(db, word, &q, false)) return nullptr;
  hold_reply(true);
  return reinterpret_cast<dico_result_t>(new Result{served_matches(q.result, strategy)});
}

dico_result_t module_match(dico_handle_t hp, const dico_strategy_t strat, const char* word) {
  auto* db = reinterpret_cast<Database*>(hp);
  const dico_result_t r = match_result(db, strat, word);
  tell_query("MATCH", db, strat->name, word, reinterpret_cast<const Result*>(r));
  return r;
}

dico_result_t module_define(dico_handle_t hp, const char* word) {
  auto* db = reinterpret_cast<Database*>(hp);
  ServedQuery q;
  Result* r = nullptr;
  if (look_up(db, word, &q, true)) {
    hold_reply(true);
    r = new Result{served_definitions(q)};
  }
  tell_query("DEFINE", db, nullptr, word, r);
  return reinterpret_cast<dico_result_t>(r);
}

int module_output_result(dico_result_t rp, size_t n, dico_stream_t str) {
  const Result* r = reinterpret_cast<Result*>(rp);
  if (n >= r->items.size()) return 1;
  // The server ends each definition with a line break of its own.
  std::string_view text = r->items[n];
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return dico_stream_write(str, text.data(), text.size());
}

size_t module_result_count(dico_result_t rp) { return reinterpret_cast<Result*>(rp)->items.size(); }

// The server asks every result how many comparisons it took, for its
// timing line; the look-up does not count them.
size_t module_compare_count(dico_result_t) { return 0; }

void module_free_result(dico_result_t rp) {
  delete reinterpret_cast<Result*>(rp);
  hold_reply(false);
}

}  // namespace

extern "C" {
// The module's entry, under the name dicod looks for in dic.so.
extern struct dico_database_module dic_LTX_module;
struct dico_database_module dic_LTX_module = {
    DICO_MODULE_VERSION,
    DICO_CAPA_DEFAULT,
    module_init,
    module_init_db,
    module_free_db,
    module_open,  // at each connection; each query opens the files itself
    nullptr,  // close
    module_db_info,
    module_db_descr,
    nullptr,  // languages
    module_match,
    module_define,
    module_output_result,
    module_result_count,
    module_compare_count,
    module_free_result,
    nullptr,  // result headers
    nullptr,  // run test
    nullptr,  // mime header
    nullptr,  // extended init
    nullptr,  // flags
    nullptr,  // result database
};
}
