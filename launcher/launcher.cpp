// The launcher's steps: drive check, installation, lock test, SHARE.EXE
// search and the start-up batch.
#include "launcher/launcher.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dictionary/dictionary_files.h"
#include "launcher/dictionary_wait.h"
#include "launcher/text_console.h"
#include "platform/byte_lock.h"
#include "platform/cp850.h"
#include "platform/dir_search.h"
#include "platform/drive.h"
#include "platform/environment.h"
#include "platform/file_modes.h"
#include "platform/file_system_sharing.h"
#include "platform/files.h"
#include "platform/process.h"

// 1 when the lock test failed.
static std::int16_t share_missing = 0;
// 1 once SHARE.EXE has been found.
static std::int16_t share_found = 0;
// The directory holding SHARE.EXE, ending in "/"; afterwards the SHARE
// command line written to dic.bat (the directory followed by "SHARE").
static std::string share_directory;
// The name searched for: "SHARE.EXE".
static std::string share_file_name;

// Ends the program with code 1 (after a key) on drive A: or B:.
static void refuse_floppy_drive();

// Runs "descom.exe dic.cmp" (after a key) when DICCIO.DTC is missing; ends
// the program with code 1 when no file can be created here.
static void check_installation();

// The "$comp" lock test (code 1 when "$comp" cannot be created); when locks
// fail, the SHARE.EXE search, the dic.bat update and the explanation (code 1).
static void check_sharing();
static void check_shared_file_system();

// Depth-first search, in directory order, of the plain directories below
// directory (ending in "/") for share_file_name. directory is extended while
// descending and restored. Result: 1 when found (share_directory and
// share_found set), else 0.
static int find_file_in_tree(std::string& directory);

// Writes dic.bat anew (the SHARE line, "crovin", "zelbra"; then the
// explanation that locks are refused and exit code 1), or rewrites it with
// the SHARE line first.
static void update_start_batch();

namespace {

constexpr std::uint8_t kFrame = 0x07;
constexpr std::uint8_t kMessage = 0x02;

constexpr char kBoxTop[] =
    " \xDA\xC4\xC4\xC4       "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF \n";
constexpr char kBoxMiddle[] = " \xB3                                                           \xB3 \n";
constexpr char kBoxBottom[] =
    " \xC0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 ";

constexpr char kFloppyMessage[] =
    "    ATENCION,  este programa no puede ejecutarse en  la  \n"
    "   unidad %c. Copie el contenido del disco a un subdirec-\n"
    "   torio del disco duro y ejecutelo desde esta unidad.     ";
constexpr char kNotInstalledMessage[] =
    "    ATENCION,  el programa se encuentra sin instalar. Se \n"
    "   va a proceder a su instalaci\xA2n.                       ";
// A shared directory on a file system where sharing can lose entries
// (platform/file_system_sharing.h); ./dic share on names what to set.
constexpr char kUnsafeShareMessage[] =
    "    ATENCION,  el diccionario es compartido en un sistema \n"
    "   de ficheros donde se pueden perder palabras. La orden  \n"
    "   ./dic share on dice qu\x82 hay que ajustar.             ";
constexpr char kShareMissingMessage[] =
    "    ATENCION,  el comando SHARE  no est\xA0 cargado. Es im- \n"
    "   prescindible que el SHARE  est\x82 residente para  poder \n"
    "   ejecutar sin errores el programa.                     ";
constexpr char kShareNotFoundMessage[] =
    "    No se encuentra el Fichero SHARE.EXE en su disco.Sin \n"
    "   este comando es imposible ejecutar el programa.Vea los\n"
    "   discos de Sistema Operativo y copielo en su disco     \n"
    "                                                         ";

// On Linux no restart makes a file system accept locks: the user is told
// what does. The directory goes on the third line.
constexpr const char* kLocksRefusedMessage[] = {
    "    ATENCION,  el sistema de ficheros del directorio del \n"
    "   diccionario no admite bloqueos de ficheros:\n",
    "\n"
    "   Reiniciar el equipo no lo arregla. Use un DIC_HOME en\n"
    "   un disco local, o un montaje de red que admita bloqueos."};
constexpr const char* kNotWritableMessage[] = {
    "    ATENCION,  no se puede crear ning\xA3n fichero en el  \n"
    "   directorio del diccionario:\n",
    "\n"
    "   Sin escribir en \x82l no se puede instalar ni usar el\n"
    "   diccionario. Use un DIC_HOME donde se pueda escribir."};
// The file that shows whether files can be made and locked here.
constexpr char kScratchFile[] = "$comp";
constexpr const char* kScratchNotRegularMessage[] = {
    "    ATENCION,  $comp es un enlace, o no es un fichero,\n"
    "   en el directorio del diccionario:\n",
    "\n"
    "   No lo sigo. Qu\xA1telo (otro usuario pudo ponerlo\n"
    "   ah\xA1) y vuelva a empezar."};
constexpr char kEndPrompt[] = " Pulse una tecla para acabar      ...";
constexpr char kIndexMissingMessage[] =
    "    ATENCION,  falta el \xA1ndice del diccionario (el fi-\n"
    "   chero DICCIO.idx); sus datos (DICCIO.dtc) est\xA0n. El\n"
    "   \xA1ndice se puede rehacer a partir de ellos, como hace\n"
    "   \"dic repair\".\n"
    "\n"
    "   \xA8Rehacer el \xA1ndice ahora? (S/N)";
constexpr char kIndexRefusedMessage[] =
    "    Sin \xA1ndice no se puede usar el diccionario. Puede\n"
    "   rehacerlo m\xA0s tarde con \"dic repair\".";
constexpr char kIndexFailedMessage[] =
    "    ATENCION,  no se pudo rehacer el \xA1ndice (c\xA2" "digo\n"
    "   %d). \"dic check\" dice qu\x82 le pasa al diccionario.";
// Columns of a message line after its indent of three, up to the frame.
constexpr std::size_t kNameWidth = 56;
constexpr char kCutMark[] = "...";

// The kernel's pseudo file systems hold no programs, only endless or huge
// trees of their own; the search of the whole disk passes them by.
constexpr const char* kPseudoTrees[] = {"/proc", "/sys", "/dev"};

// Shows a message in the inner window of a fresh warning box.
void show_message(const char* text) {
  warning_box();
  text_console_attribute(kMessage);
  text_console_window(12, 10, 71, 20);
  text_console_cursor(3, 2);
  text_console_write(text);
}

void prompt_at(int column, int row, const char* text) {
  text_console_cursor(column, row);
  text_console_write(text);
}

[[noreturn]] void beep_and_fail() {
  text_console_write("\a");
  console_exit(1);
}

// DOS names compare ignoring case; the directory search gives them as they
// are stored, so "share.exe" is SHARE.EXE too.
bool ascii_equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool is_pseudo_tree(const std::string& path) {
  for (const char* p : kPseudoTrees)
    if (path == p) return true;
  return false;
}

// "/" stands for the drive of the command interpreter, whatever COMSPEC
// holds; tests name a tree of their own.
std::string search_root() {
  const char* root = std::getenv("DIC_TEST_SEARCH_ROOT");
  std::string r = (root != nullptr && root[0] != '\0') ? root : "/";
  if (r.back() != '/') r += '/';
  return r;
}

bool write_text(FileHandle file, const std::string& text) {
  return file_write(file, text.data(), text.size()) == static_cast<long>(text.size());
}

// Copies the rest of from to to byte for byte, so that every line, however
// long, and every byte in it (a NUL included) survives. Result: true when all
// was read and written.
bool copy_file_rest(FileHandle from, FileHandle to) {
  std::vector<char> buffer(16384);
  for (;;) {
    long n = file_read(from, buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (file_write(to, buffer.data(), static_cast<std::size_t>(n)) != n) return false;
  }
}

// The working directory as CP850 text of at most kNameWidth columns: a
// longer one keeps its end, which tells it apart, behind kCutMark. What
// CP850 lacks, and control characters that the console would act on, show
// as "?".
std::string directory_for_box() {
  std::error_code ec;
  const std::string utf8 = std::filesystem::current_path(ec).string();
  if (ec) return "?";
  std::string text;
  cp850_from_utf8(utf8, Cp850Lack::kMark, &text);
  if (text.size() > kNameWidth) text = kCutMark + text.substr(text.size() - (kNameWidth - std::strlen(kCutMark)));
  return text;
}

// A message about the working directory in a fresh box, the directory
// named between its two parts; after a key the launcher ends with code 1.
[[noreturn]] void refuse_directory(const char* const (&message)[2]) {
  show_message(message[0]);
  text_console_write("   ");
  text_console_write(directory_for_box().c_str());
  text_console_write(message[1]);
  prompt_at(9, 10, kEndPrompt);
  text_console_read_key();
  console_exit(1);
}

// The scratch file, made new (a regular one left by an earlier run goes
// first).  Another user may have put a link, or something else than a
// regular file, at its name: it is refused, named, and left alone.
FileHandle create_scratch() {
  FileHandle file = file_create_new(kScratchFile);
  if (file == -EEXIST && !file_is_not_regular(kScratchFile)) {
    file_delete(kScratchFile);
    file = file_create_new(kScratchFile);
  }
  if (file == -EEXIST && file_is_not_regular(kScratchFile)) refuse_directory(kScratchNotRegularMessage);
  return file;
}

// Whether a file can be created here: the dictionary is installed, locked
// and written in this directory.
bool directory_accepts_files() {
  FileHandle file = create_scratch();
  if (file < 0) return false;
  file_close(file);
  file_delete(kScratchFile);
  return true;
}

}  // namespace

void launcher_main() {
  text_console_start();
  refuse_floppy_drive();
  wait_for_dictionary();
  check_installation();
  check_sharing();
  check_shared_file_system();
  console_exit(0);
}

void warning_box() {
  text_console_window(10, 10, 73, 20);
  text_console_attribute(kFrame);
  text_console_write("\a\a");
  text_console_cursor(1, 1);
  text_console_write(kBoxTop);
  for (int i = 0; i < 9; ++i) text_console_write(kBoxMiddle);
  text_console_write(kBoxBottom);
  text_console_cursor(7, 1);
  text_console_write("AVISO");
}

static void refuse_floppy_drive() {
  int drive = drive_current();
  if (drive != 0 && drive != 1) return;
  warning_box();
  text_console_attribute(kMessage);
  text_console_window(12, 10, 71, 20);
  text_console_cursor(3, 2);
  text_console_printf(kFloppyMessage, 'A' + drive);
  prompt_at(9, 10, kEndPrompt);
  text_console_read_key();
  console_exit(1);
}

// A dictionary file this user may not read: zelbra could only end with
// error 14. The box says whose the file is and what is lacking.
static void refuse_unusable_files() {
  for (const char* name : {kDictionaryData, kDictionaryIndex}) {
    char resolved[4096];
    if (file_resolve_name(name, resolved, sizeof resolved) != 0) continue;
    // Files that can be read but not written open for look-ups (zelbra
    // says so); only what keeps them from being read stops here.
    const FileAccessProblem p = file_access_problem(resolved, false);
    if (!p.problem) continue;
    auto cut = [](std::string line) { return line.size() > kNameWidth ? line.substr(0, kNameWidth) : line; };
    const std::string lacking = p.directory                      ? "entrar en el directorio"
                                : p.lacks_read && p.lacks_write ? "leer ni escribir"
                                : p.lacks_read                   ? "leer"
                                                                 : "escribir";
    show_message("    ATENCION,  no tiene permiso para ");
    text_console_write((lacking + "\n").c_str());
    text_console_write(cut("   el fichero " + std::string(name) + " del diccionario:").c_str());
    text_console_write("\n");
    text_console_write(cut("   due\xA4o " + p.owner + ", grupo " + p.group + ", modo " + p.mode + ";").c_str());
    text_console_write("\n");
    text_console_write(cut("   " + p.user + (p.user_in_group ? " est\xA0 en el grupo " : " no est\xA0 en el grupo ") +
                           p.group + ".")
                           .c_str());
    text_console_write("\n\n");
    text_console_write(p.user_in_group ? "   El due\xA4o puede darle permiso: chmod g+rw DICCIO.*"
                                       : "   Pida entrar en el grupo, o use otro DIC_HOME.");
    prompt_at(9, 10, kEndPrompt);
    text_console_read_key();
    console_exit(1);
  }
}

// With the data there and its index gone, the program could only end with
// error 14: the index is rebuilt from the data, as "dic repair" does, when
// the user agrees.
static void check_index() {
  DirSearch search;
  DirEntry entry;
  const bool indexed = dir_find_first(kDictionaryIndex, 0, &search, &entry);
  dir_search_end(&search);
  if (indexed) return;
  FileHandle data = file_open(kDictionaryData, FileAccess::kRead);
  if (data < 0) return;  // zelbra says what is wrong with it
  const std::int64_t size = file_length(data);
  file_close(data);
  if (size <= 0) return;
  show_message(kIndexMissingMessage);
  int key = text_console_read_key();
  while (key != 's' && key != 'S' && key != 'n' && key != 'N' && key != 0x1B && key != -1)
    key = text_console_read_key();
  if (key != 's' && key != 'S') {
    show_message(kIndexRefusedMessage);
    prompt_at(9, 10, kEndPrompt);
    text_console_read_key();
    console_exit(1);
  }
  prompt_at(9, 10, "                                        ");
  text_console_cursor(10, 8);
  // The shell command works on $DIC_HOME: this directory.
  std::error_code ec;
  env_set("DIC_HOME", std::filesystem::current_path(ec).c_str());
  const char* arguments[] = {"repair", nullptr};
  text_console_before_outside();
  const int status = process_start_program("dicmd", arguments);
  text_console_after_outside();
  if (status == 0) return;
  warning_box();
  text_console_attribute(kMessage);
  text_console_window(12, 10, 71, 20);
  text_console_cursor(3, 2);
  text_console_printf(kIndexFailedMessage, status);
  prompt_at(9, 10, kEndPrompt);
  text_console_read_key();
  console_exit(1);
}

static void check_installation() {
  DirSearch search;
  DirEntry entry;
  // Normal and archive files only; the name matches ignoring case.
  bool installed = dir_find_first(kDictionaryData, 0, &search, &entry);
  dir_search_end(&search);
  if (installed) {
    refuse_unusable_files();
    return check_index();
  }
  // The installer would fail here, writing its message across the box.
  if (!directory_accepts_files()) refuse_directory(kNotWritableMessage);
  show_message(kNotInstalledMessage);
  prompt_at(9, 10, " Pulse una tecla para continuar      ...");
  text_console_read_key();
  prompt_at(9, 10, "                                        ");
  text_console_cursor(10, 8);
  const char* arguments[] = {"dic.cmp", nullptr};
  text_console_before_outside();
  process_start_program("descom.exe", arguments);
  text_console_after_outside();
}

// True when the dictionary is there and this user may read both files:
// zelbra then opens it for look-ups even where nothing can be written.
static bool dictionary_readable() {
  for (const char* name : {kDictionaryData, kDictionaryIndex}) {
    char resolved[4096];
    if (file_resolve_name(name, resolved, sizeof resolved) != 0 || !file_exists(resolved)) return false;
    if (file_access_problem(resolved, false).problem) return false;
  }
  return true;
}

static void check_sharing() {
  FileHandle file = create_scratch();
  // A dictionary that can be read opens for look-ups; else neither zelbra
  // could work here.
  if (file < 0 && dictionary_readable()) return;
  if (file < 0) refuse_directory(kNotWritableMessage);
  if (file_write(file, "hola", 4) != 4) {
    text_console_stdout("No puedo escribir\n");
  } else {
    int r = byte_lock_try(file, 0);
    if (r == kByteLockOk)
      byte_unlock(file, 0);
    else if (r != kByteLockHeld)  // held by another opener: locks work
      share_missing = 1;
  }
  file_close(file);
  file_delete(kScratchFile);
  if (share_missing != 1) return;

  show_message(kShareMissingMessage);
  prompt_at(9, 10, " Pulse una tecla para continuar ...");
  text_console_read_key();

  warning_box();
  text_console_window(12, 10, 71, 20);
  prompt_at(5, 2, "Buscando el Fichero SHARE.EXE ...\n");
  share_file_name = "SHARE.EXE";
  std::string start_directory = search_root();
  find_file_in_tree(start_directory);
  text_console_cursor(5, 4);
  if (share_found == 1) {
    text_console_printf("Est\xA0 en %s\n", share_directory.c_str());
    share_directory += "SHARE";
    text_console_cursor(5, 5);
    update_start_batch();
    text_console_write("SHARE incluido en DIC.BAT\n");
    prompt_at(9, 10, " Pulse una tecla para continuar ...");
    text_console_read_key();
    refuse_directory(kLocksRefusedMessage);
  }
  text_console_write("Fichero no encontrado\n");
  text_console_cursor(3, 6);
  text_console_attribute(kMessage);
  text_console_write(kShareNotFoundMessage);
  prompt_at(9, 9, " Pulse una tecla para continuar ...");
  text_console_read_key();
  console_exit(1);
}

// The dictionary program still starts: the warning is said before it writes.
static void check_shared_file_system() {
  if (!file_exists(kShareFileName) || file_system_sharing("").safe) return;
  show_message(kUnsafeShareMessage);
  prompt_at(9, 10, " Pulse una tecla para continuar ...");
  text_console_read_key();
}

static int find_file_in_tree(std::string& directory) {
  const std::string level = directory;
  DirSearch search;
  DirEntry entry;
  for (bool more = dir_find_first((level + "*.*").c_str(), kDirAttrDirectory, &search, &entry); more;
       more = dir_find_next(&search, &entry)) {
    if (entry.attribute == kDirAttrDirectory && entry.name[0] != '.') {
      if (is_pseudo_tree(level + entry.name)) continue;
      directory = level + entry.name + "/";
      if (find_file_in_tree(directory) == 1) {
        share_found = 1;
        dir_search_end(&search);
        return 1;
      }
      directory = level;
    } else if (ascii_equal_ignoring_case(entry.name, share_file_name)) {
      share_directory = level;
      share_found = 1;
      dir_search_end(&search);
      return 1;
    }
  }
  return 0;
}

static void update_start_batch() {
  FileHandle old_batch = file_open("dic.bat", FileAccess::kRead);
  if (old_batch == kFileNotFound) {
    FileHandle batch = file_create("dic.bat");
    if (batch < 0) beep_and_fail();
    bool written = write_text(batch, share_directory + "\r\n") && write_text(batch, "crovin\r\n") &&
                   write_text(batch, "zelbra\r\n");
    if (file_close(batch) != 0 || !written) beep_and_fail();
    refuse_directory(kLocksRefusedMessage);
  }
  // A dic.bat that is there but cannot be read is left alone.
  if (old_batch < 0) beep_and_fail();
  FileHandle new_batch = file_create("dic1.bat");
  if (new_batch < 0) {
    file_close(old_batch);
    beep_and_fail();
  }
  bool copied = write_text(new_batch, share_directory + "\r\n") && copy_file_rest(old_batch, new_batch);
  file_close(old_batch);
  if (file_close(new_batch) != 0) copied = false;
  // The old file is replaced in one step, and only by a complete new one.
  char old_name[4096];
  if (!copied || file_resolve_name("dic.bat", old_name, sizeof old_name) != 0 ||
      file_rename("dic1.bat", old_name) != 0) {
    file_delete("dic1.bat");
    beep_and_fail();
  }
}
