// descom: installs the dictionary archive into the current directory.
//
//   descom dic.cmp
//
// An archive named without a directory that is not in the working directory
// is looked for along PATH, where the launcher's start command puts the
// program directory that holds it.
//
// The archive is read and checked whole before anything is written; the
// table is then built in a working directory of its own (".descom-install",
// hidden from directory searches) and moved into place index first, data
// file last.  So the data file DICCIO.dtc, whose presence tells the launcher
// that the dictionary is installed, appears only once both files are
// complete: an installation that is killed or runs out of disk space leaves
// no DICCIO.dtc behind, and the next run starts over.
//
// While another program has the dictionary open here (the dictionary
// program of another user, another installer at work, a writing command
// making a dictionary: dictionary/writer_lock.h), nothing is written:
// on a terminal descom says so and waits, Esc leaving; without one it
// leaves at once.
//
// Exit codes: 0 installed; 1 bad arguments, a damaged archive or a file
// operation that failed; 2 a dictionary is installed already (it is never
// overwritten); 3 the dictionary is open in another program and the wait
// was left (Esc, or no terminal to wait at); a table layer error number when
// the table layer gives up.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dictionary/dictionary_files.h"
#include "dictionary/writer_lock.h"
#include "platform/environment.h"
#include "platform/file_modes.h"
#include "platform/files.h"
#include "runtime/program.h"
#include "tools/archive/dic_archive.h"
#include "tools/descom/dictionary_install.h"
#include "tools/descom/in_use_wait.h"
#include "tools/descom/progress_bar.h"

namespace {

constexpr const char* kWorkDirectory = kInstallDirectory;
constexpr const char* kDataFile = kDictionaryData;
constexpr const char* kIndexFile = kDictionaryIndex;
constexpr int kExitFailed = 1;
constexpr int kExitInstalled = 2;
constexpr int kExitInUse = 3;
// A name to delete may match several entries that differ only in case; a
// few rounds clear any that are there.
constexpr int kCaseVariantRounds = 8;

int fail(const std::string& message) {
  std::fprintf(stderr, "descom: %s\n", message.c_str());
  return kExitFailed;
}

bool dictionary_present() { return file_exists(kDataFile); }

int refuse_installed() {
  std::fprintf(stderr,
               "descom: ya hay un diccionario instalado en este directorio (%s); "
               "no se sobrescribe\n",
               kDataFile);
  return kExitInstalled;
}

// Moves one finished file from the working directory into place, replacing
// any file of that name in any letter case.
bool move_into_place(const char* name) {
  for (int round = 0; round < kCaseVariantRounds && file_exists(name); ++round)
    file_delete(name);
  const std::string from = std::string(kWorkDirectory) + "/" + name;
  return !file_exists(name) && file_rename(from.c_str(), name) == 0;
}

// Held from before the working directory is cleared to the end.
WriterLock g_install_lock;

// Set while the table is being written: a table layer error ends the
// program from inside (error_exit), and the user is then told after the
// error screen that nothing was installed.
bool installing = false;

// The table layer's fatal errors: while installing, the line of
// report_unfinished at the exit says it; otherwise one line here.
void report_error(int number) {
  if (!installing) std::fprintf(stderr, "descom: error %d en los ficheros del diccionario\n", number);
}

void report_unfinished() {
  if (installing)
    std::fprintf(stderr,
                 "\ndescom: la instalaci\u00f3n no termin\u00f3 (error %d); el diccionario no "
                 "queda instalado\n",
                 last_error_number);
}

// The archive as named, or else the first one of that name along PATH.
std::string find_archive(const std::string& name) {
  if (file_exists(name.c_str()) || !env_name_searchable(name.c_str())) return name;
  const std::string found = env_path_search(name.c_str());
  return found.empty() ? name : found;
}

}  // namespace

int main(int argc, char** argv) {
  runtime_set_error_report(report_error);
  if (argc != 2) {
    std::fprintf(stderr, "uso: descom ARCHIVO\n");
    return kExitFailed;
  }
  const std::string archive = find_archive(argv[1]);
  if (dictionary_present()) return refuse_installed();

  std::vector<EntryValue> values;
  bool io_failed = false;
  const ArchiveError error = archive_read_file(archive, values, io_failed);
  if (io_failed) return fail("no se puede leer " + archive);
  if (error != ArchiveError::ok)
    return fail(archive + ": " + archive_error_text(error) + "; no se instala nada");

  // The installation is this program's own from here to its end: another
  // installer, or a writing command making a dictionary here, waits for the
  // writer lock, and nothing clears the working directory of another.
  for (;;) {
    if (wait_while_dictionary_in_use() != InUseWait::kFree) {
      std::fprintf(stderr,
                   "descom: el diccionario est\u00e1 abierto en otro programa; no se instala nada\n");
      return kExitInUse;
    }
    int error = 0;
    const WriterLockTry taken = writer_lock_try(&g_install_lock, &error);
    if (taken == WriterLockTry::kHeld) break;
    if (taken == WriterLockTry::kFailed) return fail(std::string("no se puede crear ") + kWriterLockFile);
    // Without locks nobody else can hold it either: the wait above is all.
    if (taken == WriterLockTry::kUnsupported) break;
  }
  std::atexit([] { writer_lock_drop(&g_install_lock); });
  // Another installer may have finished while this one waited.
  if (dictionary_present()) return refuse_installed();

  // Leftovers of an interrupted run go first.
  std::error_code ec;
  const std::filesystem::path home = std::filesystem::current_path(ec);
  if (ec) return fail("no se puede leer el directorio de trabajo");
  std::filesystem::remove_all(kWorkDirectory, ec);
  // Made as the dictionary directory calls for, so that the files built
  // inside and moved into place are the team's where it is a team's.
  if (directory_create(kWorkDirectory) != 0)
    return fail(std::string("no se puede crear el directorio ") + kWorkDirectory);
  // Entered as the directory just made: a link another user put in its
  // place since is not followed.
  if (file_enter_directory(kWorkDirectory) != 0) return fail(std::string("no se puede entrar en ") + kWorkDirectory);

  ProgressBar bar(stdout, "Instalando el diccionario", values.size());
  installing = true;
  std::atexit(report_unfinished);
  const size_t count = dictionary_install(values, [&bar](size_t done) { bar.update(done); });
  installing = false;
  bar.update(values.size());
  // Messages after the bar go on a line of their own.
  const auto failed = [&bar](const std::string& message) {
    bar.end_line();
    return fail(message);
  };

  std::filesystem::current_path(home, ec);
  if (ec) return failed("no se puede volver al directorio de trabajo");
  if (count != values.size())
    return failed("el diccionario escrito no tiene todas las entradas; no se instala");
  // Another installer may have finished in the meantime.
  if (dictionary_present()) {
    bar.end_line();
    return refuse_installed();
  }
  if (!move_into_place(kIndexFile) || !move_into_place(kDataFile))
    return failed("no se pueden colocar los archivos del diccionario");
  std::filesystem::remove_all(kWorkDirectory, ec);
  // In the bar's place: the launcher's box around it stays whole.
  bar.end_line("Diccionario instalado: " + std::to_string(count) + " entradas.");
  return 0;
}
