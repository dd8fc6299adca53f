// The installer's wait for a dictionary in use, with Esc to leave.
#include "tools/descom/in_use_wait.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dictionary/dictionary_files.h"
#include "dictionary/dictionary_sharing.h"
#include "dictionary/writer_lock.h"
#include "isam/lock_bytes.h"
#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/key_poll.h"

namespace {

// How often the locks are looked at; keys are read in between.
constexpr int kPollMs = 80;

// The exclusive opener of an index file holds its byte 0.
constexpr const char* kLockedIndexes[] = {kDictionaryIndex, kInstallIndex};

// 44 columns: it stands where the progress bar will, inside the launcher's
// box.
constexpr char kNotice[] = "Diccionario en uso. Esperando...  Esc-Salir";

// In a shared directory the dictionary programs hold no byte 0: their lock
// slots tell that they have it open.
bool dictionary_in_use() {
  if (writer_lock_held_by_any()) return true;
  for (const char* path : kLockedIndexes)
    if (byte_lock_held_in(path, kIdxLockByteExclusive)) return true;
  return sharing_is_on("") && sharing_dictionary_in_use("");
}

// Steps back over the notice with backspaces, as the progress bar redraws
// itself, so that whatever comes next starts where the notice did.
void erase_notice() {
  const std::string back(std::strlen(kNotice), '\b');
  std::fputs((back + std::string(back.size(), ' ') + back).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

InUseWait wait_while_dictionary_in_use() {
  if (!dictionary_in_use()) return InUseWait::kFree;
  if (!key_poll_start()) return InUseWait::kNoKeyboard;
  std::fputs(kNotice, stdout);
  std::fflush(stdout);
  InUseWait result = InUseWait::kFree;
  do {
    const int key = key_poll_within(kPollMs);
    if (key == kKeyPollEscape || key == kKeyPollEnd) {
      result = InUseWait::kLeft;
      break;
    }
  } while (dictionary_in_use());
  key_poll_stop();
  erase_notice();
  return result;
}
