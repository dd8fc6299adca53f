// Entry of zelbra: start the run time, then run the dictionary.
#include "runtime/program.h"

#if DIC_HAVE_APP
void dictionary_main();
#endif

int main(int argc, char** argv) {
  runtime_start(argc, argv, nullptr, nullptr);
#if DIC_HAVE_APP
  dictionary_main();
#endif
  program_exit(0);
}
