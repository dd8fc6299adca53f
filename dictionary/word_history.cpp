// The history and the saved list as lines of the user's state files.
#include "dictionary/word_history.h"

#include <cstdlib>
#include <ctime>

#include "dictionary/running_text.h"
#include "dictionary/user_state.h"
#include "platform/environment.h"

namespace {

// Turns word records into tab-separated lines and back, and keeps them in two state files. Adding
// a record builds its line with history_line or saved_line and appends it under a byte bound.
// Reading, and the filters that take saved words out, parse lines through record_of, so the
// writers and record_of must agree on the order and number of fields. The history is only appended
// to and read here, while the saved list is also filtered.
const UserStateFile kHistory("history");
const UserStateFile kSaved("saved");

// The saved list's own bound: far beyond what a person saves, so that a
// runaway script cannot fill the disk.
constexpr std::size_t kSavedLimit = 4u << 20;

std::string history_line(const WordRecord& r) {
  return user_state_field(r.time) + "\t" + user_state_field(r.direction) + "\t" + user_state_field(r.typed) + "\t" +
         user_state_field(r.headword) + "\t" + user_state_field(r.lemma) + "\t" + user_state_field(r.reading);
}

std::string saved_line(const WordRecord& r) {
  return user_state_field(r.time) + "\t" + user_state_field(r.direction) + "\t" + user_state_field(r.typed) + "\t" +
         user_state_field(r.headword);
}

bool is_direction(const std::string& d) { return d == "spa-ast" || d == "ast-spa"; }

// A line of the history (six fields) or of the saved list (four).
bool record_of(const std::string& line, std::size_t fields, WordRecord* r) {
  const std::vector<std::string> f = user_state_fields(line);
  // The size test comes first, since it keeps f[1] and f[2] in range. An empty headword passes,
  // because a look-up that found nothing is still a record.
  if (f.size() != fields || !is_direction(f[1]) || f[2].empty()) return false;
  *r = WordRecord{f[0], f[1], f[2], f[3], fields > 4 ? f[4] : "", fields > 5 ? f[5] : ""};
  return true;
}

bool read_records(const UserStateFile& file, std::size_t fields, std::vector<WordRecord>* out, std::string* error) {
  std::vector<std::string> lines;
  if (!file.read(&lines, error)) return false;
  // Cleared only after the read succeeded, so a failure leaves the caller's records as they were.
  out->clear();
  for (const std::string& l : lines)
    if (WordRecord r; record_of(l, fields, &r)) out->push_back(std::move(r));
  return true;
}

// Words are compared in lower case, as a text's words are counted.
std::string folded_case(const std::string& utf8) { return running_word_key(utf8); }

}  // namespace

std::size_t history_limit() {
  const char* bytes = env_get("DIC_HISTORY_BYTES");
  if (bytes != nullptr) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(bytes, &end, 10);
    // The whole value must be a number of at least 256: "4096" is taken, while "", "512k" and
    // "100" fall through to the default.
    if (end != bytes && *end == '\0' && n >= 256) return static_cast<std::size_t>(n);
  }
  return 1u << 20;
}

bool history_kept() {
  const char* off = env_get("DIC_HISTORY");
  if (off != nullptr && std::string(off) == "off") return false;
  return !user_state_directory().empty();
}

std::string word_record_time() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

bool history_add(WordRecord record, std::string* error) {
  if (!history_kept()) return true;
  if (record.time.empty()) record.time = word_record_time();
  return kHistory.append(history_line(record), history_limit(), error);
}

bool history_read(std::vector<WordRecord>* records, std::string* error) {
  return read_records(kHistory, 6, records, error);
}

bool saved_add(WordRecord record, std::string* error) {
  if (user_state_directory().empty()) {
    *error = "no state directory for the saved words: neither XDG_STATE_HOME nor HOME is set";
    return false;
  }
  if (record.time.empty()) record.time = word_record_time();
  std::size_t removed = 0;
  const std::string word = folded_case(record.typed);
  // The same word saved again moves to the end: the earlier line goes.
  if (!kSaved.filter(
          [&](const std::string& line) {
            WordRecord r;
            // True keeps the line. Lines that do not parse stay, and so does the same word in the
            // other direction: saving casa for spa-ast leaves its ast-spa line alone.
            return !record_of(line, 4, &r) || r.direction != record.direction || folded_case(r.typed) != word;
          },
          &removed, error))
    return false;
  return kSaved.append(saved_line(record), kSavedLimit, error);
}

bool saved_remove(const std::string& direction, const std::string& word, std::size_t* removed, std::string* error) {
  const std::string folded = folded_case(word);
  return kSaved.filter(
      [&](const std::string& line) {
        WordRecord r;
        if (!record_of(line, 4, &r)) return true;
        // An empty direction matches both. A line goes when either its typed word or its headword
        // matches, so one typed as árboles with headword ÁRBOL is removed by árboles or by árbol.
        return (!direction.empty() && r.direction != direction) ||
               (folded_case(r.typed) != folded && folded_case(r.headword) != folded);
      },
      removed, error);
}

bool saved_read(std::vector<WordRecord>* records, std::string* error) {
  return read_records(kSaved, 4, records, error);
}

std::string history_path() { return kHistory.path(); }
std::string saved_path() { return kSaved.path(); }
