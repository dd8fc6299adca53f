// dicmd read: a whole text against the dictionary.  Each distinct word of
// the text (dictionary/running_text.h) is answered once, in the order it
// first appears, with how often it occurs, the headword or lemma it reaches
// through the tiers of dicmd look, and its first translations; a summary on
// stderr gives the share of running words answered: found as a headword,
// with accents folded, or as a form of one.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dictionary/running_text.h"
#include "dictionary/word_forms.h"
#include "tools/dicmd/commands.h"
#include "tools/dicmd/dictionary_place.h"
#include "tools/dicmd/entry_text.h"
#include "tools/dicmd/exit_status.h"
#include "tools/dicmd/fatal_report.h"
#include "tools/dicmd/word_answers.h"

namespace {

// Distinct words kept at most: a text of more (random bytes) is refused
// rather than filling the memory.
constexpr std::size_t kMostWords = 500000;
// Text handed to the word splitter at a time; a longer line is split at
// its last blank.
constexpr std::size_t kChunk = 1 << 16;
// Translations shown on a text line.
constexpr std::size_t kShownTranslations = 3;

struct TextWord {
  std::string shown;  // as first met
  long count = 0;
};

struct TextWords {
  std::vector<TextWord> words;  // in order of first appearance
  std::unordered_map<std::string, std::size_t> index;
  long running = 0;
  void add(const std::string& w) {
    ++running;
    auto [it, fresh] = index.try_emplace(running_word_key(w), words.size());
    if (fresh) {
      if (words.size() >= kMostWords)
        fail(kExitUsage, "the text holds more than " + std::to_string(kMostWords) + " distinct words; nothing answered");
      words.push_back({w, 0});
    }
    ++words[it->second].count;
  }
};

void read_text(const std::string& path, TextWords* out) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) fail(kExitFailed, "cannot open " + path + ": " + std::strerror(errno));
  std::string pending;
  char buffer[kChunk];
  const auto words = [&](const std::string& text) { running_text_words(text, [&](const std::string& w) { out->add(w); }); };
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    pending.append(buffer, n);
    // Whole words only: up to the last blank or line end.
    const std::size_t cut = pending.find_last_of(" \t\r\n");
    if (cut == std::string::npos) {
      if (pending.size() < 4 * kChunk) continue;
      words(pending);  // no blank in 256 KiB: no text of words
      pending.clear();
      continue;
    }
    words(pending.substr(0, cut + 1));
    pending.erase(0, cut + 1);
  }
  const bool failed = std::ferror(in) != 0;
  const int saved = errno;
  if (in != stdin) std::fclose(in);
  if (failed) fail(kExitFailed, "reading " + path + " failed: " + std::strerror(saved));
  words(pending + "\n");
}

bool answered(const WordAnswer& a) {
  return a.record.found() && (a.match == MatchKind::kExact || a.match == MatchKind::kFolded || a.match == MatchKind::kForm);
}

std::string joined(const std::vector<std::string>& items, std::size_t most) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < most; ++i) out += (i > 0 ? ", " : "") + items[i];
  return out;
}

std::string percent(long part, long whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
  return text;
}

}  // namespace

int run_read(const ParsedArguments& args) {
  if (args.operands.size() > 1) fail(kExitUsage, "read takes one FILE (or - for standard input)");
  const std::string path =
      args.operands.empty() || args.operands[0] == "-" ? "-" : absolute_path(args.operands[0]);
  const bool json = args.has("json"), unknown = args.has("unknown");
  const char direction = args.has("asturian") ? kDirectionAsturian : kDirectionCastilian;
  const long wait = wait_option(args);
  TextWords text;
  read_text(path, &text);
  std::string error;
  if (!enter_dictionary_directory(false, &error)) fail(kExitFailed, error);
  std::vector<WordQuestion> questions;
  questions.reserve(text.words.size());
  for (const TextWord& w : text.words) questions.push_back({direction, w.shown});
  // Near spellings cost a walk of the headwords for each word that finds
  // nothing else: only on request.
  const std::vector<WordAnswer> answers = answer_words(questions, args.has("near") && !unknown, wait);

  std::vector<std::size_t> order(text.words.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (unknown)
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return text.words[a].count > text.words[b].count; });
  std::string out;
  long running_answered = 0, distinct_answered = 0;
  for (std::size_t i : order) {
    const TextWord& w = text.words[i];
    const WordAnswer& a = answers[i];
    if (answered(a)) {
      running_answered += w.count;
      ++distinct_answered;
    }
    if (unknown) {
      if (answered(a)) continue;
      out += json ? "{\"word\":" + json_string(w.shown) + ",\"count\":" + std::to_string(w.count) + "}\n"
                  : w.shown + "\t" + std::to_string(w.count) + "\n";
      continue;
    }
    if (json) {
      out += "{\"word\":" + json_string(w.shown) + ",\"count\":" + std::to_string(w.count) +
             ",\"found\":" + (a.record.found() ? "true" : "false");
      if (a.record.found()) {
        out += ",\"headword\":" + json_string(a.record.headword) + ",\"match\":" + json_string(match_kind_name(a.match));
        if (!a.record.lemma.empty())
          out += ",\"lemma\":" + json_string(a.record.lemma) +
                 ",\"reading\":" + json_string(reading_in_words(a.record.reading, ReadingTongue::kEnglish));
        out += ",\"translations\":[";
        for (std::size_t k = 0; k < a.translations.size(); ++k) out += (k > 0 ? "," : "") + json_string(a.translations[k]);
        out += "]";
      }
      out += "}\n";
      continue;
    }
    std::string line = w.shown + "\t" + std::to_string(w.count) + "\t";
    if (!a.record.found()) {
      line += "\t\t(not found)";
    } else {
      line += a.record.headword + "\t" + joined(a.translations, kShownTranslations);
      if (!a.record.lemma.empty())
        line += "\t(form of " + a.record.lemma + ": " + reading_in_words(a.record.reading, ReadingTongue::kEnglish) + ")";
      else if (a.match != MatchKind::kExact)
        line += std::string("\t(") + match_kind_name(a.match) + ")";
    }
    out += line + "\n";
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    fail(kExitFailed, "writing the answers failed");
  say_error(std::to_string(text.running) + " running words, " + std::to_string(text.words.size()) +
            " distinct; answered " + percent(running_answered, text.running) + " % of the running words (" +
            std::to_string(distinct_answered) + " distinct)");
  return distinct_answered > 0 || text.words.empty() ? kExitFound : kExitNothing;
}
