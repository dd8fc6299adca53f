// Commands not written yet: they say so and fail.
#include "tools/diccmd/commands.h"
#include "tools/diccmd/exit_status.h"
#include "tools/diccmd/fatal_report.h"

int run_repair(const ParsedArguments&) { fail(kExitFailed, "this command is not available yet"); }
