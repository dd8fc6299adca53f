// Entry of zelbra: the dictionary program starts the run time itself.
#include "app/dictionary.h"
#include "app/dictionary_wait.h"
#include "runtime/program.h"

int main(int argc, char** argv) {
  dictionary_wait_connect();
  dictionary_main(argc, argv);
  program_exit(0);
}
