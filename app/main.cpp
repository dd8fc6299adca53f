// Entry of zelbra: the dictionary program starts the run time itself.
//
// Exit codes: 0 a normal end; the error number after an error exit; 100
// ended at the user break (Ctrl-C, T); 1 when the user left with Esc while
// waiting for a dictionary that another program has open.
#include "app/dictionary.h"
#include "app/dictionary_wait.h"
#include "platform/files.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  // The dictionary directory is the working one: opened once, and every
  // file of it found through that descriptor.
  (void)file_anchor_directory(".");
  dictionary_wait_connect();
  dictionary_main(argc, argv);
  program_exit(0);
}
