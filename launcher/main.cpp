// crovin: the launcher run before zelbra.
#include "launcher/launcher.h"

int main() { launcher_main(); }
