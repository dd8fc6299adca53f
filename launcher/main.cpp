// crovin: the launcher run before zelbra.
#include "launcher/launcher.h"
#include "platform/files.h"

int main() {
  // The dictionary directory is the working one: opened once, and every
  // file of it found through that descriptor.
  (void)file_anchor_directory(".");
  launcher_main();
}
