// The table of commands and their help texts.
#include "tools/dicmd/commands.h"

// Holds the one table that describes the commands: a row ties a command's name and texts to its
// option rules, its operand text and the function that runs it. A caller that looks up a row can
// parse the arguments by the row's options, test for an operand, and call run with the result. The
// table is built on the first call and handed out by reference, so callers share the same rows.
// The usage text and the option rules of a row are separate data that nothing here compares, so a
// new option needs an entry in both.
const std::vector<Command>& commands() {
  // Rows are filled by position in the order of Command's fields; name, summary, usage and operand
  // have the same type, so a swap among them still compiles. In an option rule, letter 0 means a
  // long name only: "wait" has no short form, while "asturian" has 'a'. A nullptr operand marks a
  // command that runs without one, as check does. Text beyond ASCII is written as UTF-8 bytes, and
  // a hex escape takes in every hex digit after it: "cant\xc3\xa1" is closed before "bamos"
  // because the b and a would otherwise join the escape.
  static const std::vector<Command> table = {
      {"look", "the entries of a word, its forms, and those that begin with it",
       "Usage: dicmd look [OPTIONS] WORD...\n"
       "\n"
       "Prints the entries for each WORD, Castilian to Asturian, one a line:\n"
       "headword, TAB, translation (UTF-8), in this order, each entry once:\n"
       "  - the entries whose headword is the word, as typed, then with case\n"
       "    and accents folded (camion finds CAMI\xc3\x93N; \xc3\xb1 stays a letter here);\n"
       "  - when the word is no headword, those of its lemmas, read by the\n"
       "    analyser of its language (cant\xc3\xa1""bamos finds CANTAR, Asturian tien\n"
       "    finds TENER);\n"
       "  - the entries whose headword begins with the word, as typed, then\n"
       "    folded (nino finds NI\xc3\x91O);\n"
       "  - only when nothing above was found: near spellings, the headwords\n"
       "    within 2 edits of the word (a swap of two letters counts 1, n for\n"
       "    \xc3\xb1 a half), nearest first, at most 10.\n"
       "A line that was not found by its beginning ends in a TAB and a mark:\n"
       "(folded), (form of LEMMA: READING) or (near). A word is taken as the\n"
       "dictionary program takes a typed word: blanks around it go, a-z are\n"
       "upper-cased, an accented first letter becomes its plain capital, and it\n"
       "is cut to the 15 characters of a headword. Lemmas need Debian's\n"
       "apertium-spa-ast; without it one line on stderr says so and the rest is\n"
       "answered.\n"
       "\n"
       "  -a, --asturian  look Asturian headwords up (Asturian to Castilian)\n"
       "      --exact     the word's own entries (as typed and folded) alone\n"
       "      --strict    the entries that begin with the stored spelling, alone\n"
       "      --json      one JSON object a line: direction, headword, translation,\n"
       "                  match (exact, folded, form, prefix or near), and for a\n"
       "                  form lemma and reading\n"
       "  -n N            at most N entries for each WORD\n"
       "      --wait S    wait up to S seconds for the program that is changing a\n"
       "                  dictionary it holds alone (default 0)\n",
       {{"asturian", 'a', false}, {"exact", 0, false}, {"strict", 0, false}, {"json", 0, false},
        {"n", 'n', true}, {"wait", 0, true}},
       "a WORD to look up, or more", run_look},
      {"forms", "the inflection of a headword and of its translation",
       "Usage: dicmd forms [-a] [--wait SECONDS] WORD\n"
       "\n"
       "Prints the forms of WORD, a Castilian headword (Asturian with -a) or a\n"
       "form of one, and of its translation, side by side, from the generators\n"
       "of Debian's apertium-spa-ast: for a verb every tense and person, for a\n"
       "noun or an adjective gender and number. One block for each entry of the\n"
       "word: a line with its headword and translation, then one line a form:\n"
       "the reading in words, TAB, the form, TAB, the translation's form (empty\n"
       "where the generator makes none). Exit 1 when the dictionary has no\n"
       "entry for the word, 5 when apertium-spa-ast is not installed.\n"
       "\n"
       "  -a, --asturian  WORD is Asturian\n"
       "      --wait S    wait up to S seconds for the program that is changing a\n"
       "                  dictionary it holds alone (default 0)\n",
       {{"asturian", 'a', false}, {"wait", 0, true}},
       "a WORD", run_forms},
      {"export", "every entry, as tab-separated text or as dictd or StarDict dictionaries",
       "Usage: dicmd export [--format tsv|dictd|stardict] [--to DIR] [--wait SECONDS]\n"
       "\n"
       "Writes every entry of both directions.\n"
       "  tsv       one line per entry: direction (spa-ast or ast-spa), TAB,\n"
       "            headword, TAB, translation; UTF-8 in capitals, in the order\n"
       "            of the dictionary; to standard output, or to DIR/dic.tsv\n"
       "            with --to; import takes it back as it was\n"
       "  dictd     the databases spa-ast and ast-spa (.index and .dict, the\n"
       "            .dict compressed to .dict.dz when dictzip is installed) in\n"
       "            DIR, for a dictd server\n"
       "  stardict  the dictionaries spa-ast and ast-spa (.ifo, .idx, .dict) in\n"
       "            DIR/spa-ast and DIR/ast-spa, for sdcv and GoldenDict\n"
       "The default format is tsv; dictd and stardict need --to. Files are\n"
       "written whole or not at all.\n"
       "\n"
       "      --format F  tsv, dictd or stardict\n"
       "      --to DIR    the directory to write into (made when missing)\n"
       "      --wait S    wait up to S seconds for the program that is changing a\n"
       "                  dictionary it holds alone (default 0)\n",
       {{"format", 0, true}, {"to", 0, true}, {"wait", 0, true}},
       nullptr, run_export},
      {"import", "adds the word pairs of a file, all or nothing",
       "Usage: dicmd import [--wait SECONDS] [--skip-bad] [--strict] [--empty] FILE\n"
       "\n"
       "Adds the word pairs of FILE (UTF-8, \"-\" for standard input), one a line:\n"
       "  castilian TAB asturian          a pair, stored as the dictionary\n"
       "                                  program stores a word added with its\n"
       "                                  translation, the reverse entry too\n"
       "                                  when the translation is one word\n"
       "  direction TAB headword TAB translation\n"
       "                                  one entry, as export writes it\n"
       "                                  (direction spa-ast or ast-spa)\n"
       "Words are upper-cased (a-z), a headword is cut to 15 characters and a\n"
       "translation to 20, an accented first letter becomes its plain capital;\n"
       "a headword must begin with A-Z and hold no blank. Entries already in the\n"
       "dictionary are skipped. A UTF-8 byte-order mark is skipped, and letters\n"
       "written with a combining accent are taken composed. Each line that cannot\n"
       "be stored is reported on stderr with its number and why, and then nothing\n"
       "is stored (exit 2), unless --skip-bad stores the good lines. A line whose\n"
       "text is cut or whose letters are replaced (the Asturian l and h with a dot\n"
       "below, which the dictionary stores as l and h; an accented initial) is\n"
       "stored with a warning on stderr naming what was done, and counted in the\n"
       "summary; --strict refuses it instead. Into a directory without a\n"
       "dictionary the word list is installed first, as at the dictionary's first\n"
       "start, unless --empty. The file is read as a stream, in a bounded memory\n"
       "whatever its size; after 1,000 refused lines it is read no further, the\n"
       "first 20 are named and nothing is stored (exit 2). More entries than the\n"
       "index has room for (32,768 nodes of 1,024 bytes, some 900,000 entries)\n"
       "are refused, naming the limit, and nothing changes (exit 5).\n"
       "The import works on a copy that takes the dictionary's place only when\n"
       "complete: a kill or a full disk leaves the dictionary as it was. In a\n"
       "shared directory (dicmd share) the pairs go in beside the users who\n"
       "have the dictionary open, 256 lines at a time, each batch whole or not\n"
       "at all; a kill, a full disk or a failed write loses at most the batch\n"
       "in flight, and the error names how many pairs were stored. At the\n"
       "end one line of counts. A progress bar is shown on a terminal. Exit 0\n"
       "when every line was stored or was there already, 2 when a line was\n"
       "refused (nothing stored; with --skip-bad the others are), 3 when the\n"
       "dictionary stayed in use, 5 when the index would be full or a file cannot\n"
       "be read or written.\n"
       "\n"
       "      --wait S    wait up to S seconds for a dictionary in use (default 0)\n"
       "      --skip-bad  store the good lines when some are refused\n"
       "      --strict    refuse a line that storing would change (a cut, a letter\n"
       "                  replaced)\n"
       "      --empty     into a directory without a dictionary: do not install the\n"
       "                  word list first, store the file's words alone\n",
       {{"wait", 0, true}, {"skip-bad", 0, false}, {"strict", 0, false}, {"empty", 0, false}},
       "one FILE (- for standard input)", run_import},
      {"check", "checks the index and its agreement with the data file",
       "Usage: dicmd check [--wait SECONDS]\n"
       "\n"
       "Checks DICCIO.idx with the engine's checker, then the agreement of the\n"
       "data file and the index: every live record has its key, every key names\n"
       "a live record holding that value, and the free-record chain holds every\n"
       "deleted record once and nothing else. Prints what is wrong, or one line\n"
       "of counts when the dictionary is sound. Exit 0 sound, 4 damaged.\n"
       "\n"
       "      --wait S    wait up to S seconds for the program that is changing a\n"
       "                  dictionary it holds alone (default 0)\n",
       {{"wait", 0, true}},
       nullptr, run_check},
      {"repair", "rebuilds the index and the free chain from the data file",
       "Usage: dicmd repair [--wait SECONDS]\n"
       "\n"
       "Rebuilds DICCIO.idx and the free-record chain from the records of"
       "\nDICCIO.dtc. Every record that reads back sound is kept under its record\n"
       "number; the others are listed and become free records. The repair works\n"
       "on a copy that takes the dictionary's place only when complete, so a kill\n"
       "leaves the dictionary as it was. dicmd check is clean afterwards. In a\n"
       "directory without a dictionary the word list is installed first, as at\n"
       "the dictionary's first start, and then repaired as any dictionary. Exit 0\n"
       "repaired, 3 when the dictionary stayed in use.\n"
       "\n"
       "      --wait S    wait up to S seconds for a dictionary in use (default 0)\n",
       {{"wait", 0, true}},
       nullptr, run_repair},
      {"share", "whether a team may use the dictionary directory at once",
       "Usage: dicmd share on [--empty] | off | status\n"
       "\n"
       "  on      share the dictionary directory: every program opens the\n"
       "          dictionary shared, so that several users look up, add and\n"
       "          delete words together; in a directory without a dictionary\n"
       "          the word list is installed first, as at the dictionary's\n"
       "          first start, unless --empty\n"
       "  off     back to one user at a time (the usual way)\n"
       "  status  prints \"shared\" or \"not shared\"\n"
       "The choice is the file DICCIO.shr in the dictionary directory itself, so\n"
       "every program and every user of the directory follows it. on and off are\n"
       "refused (exit 3) while any program has the dictionary open. on is\n"
       "refused (exit 5) on a file system where sharing could lose entries: a\n"
       "GlusterFS client with quick-read or nl-cache, NFS with nolock, SMB with\n"
       "nobrl or cache=loose; the message says what to set.\n"
       "\n"
       "      --empty     with on, in a directory without a dictionary: share it\n"
       "                  without installing the word list\n",
       {{"empty", 0, false}}, "on, off or status", run_share},
};
  // The table is static, so the reference, and pointers to its rows, stay good after the return;
  // nothing is copied.
  return table;
}
