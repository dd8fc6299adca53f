// descom's wait for a dictionary that another program has open in the
// working directory: the dictionary program of another user (the exclusive
// lock of DICCIO.idx, or in a shared directory a lock slot of it) or another
// installer at work (the lock of the working
// index, dictionary/dictionary_files.h). Installing meanwhile would clobber
// the other installer's working files, or move files in under a program
// that has the old ones open.
#pragma once

enum class InUseWait {
  kFree,        // nobody has it open (any more): go on
  kLeft,        // the user left the wait with Esc
  kNoKeyboard,  // it is in use and standard input is no terminal to wait at
};

// On a terminal: a one-line notice on standard output, narrow enough for
// the launcher's box, while the dictionary stays in use; Esc leaves. The
// notice is erased again (the cursor back where it was) before returning.
InUseWait wait_while_dictionary_in_use();
