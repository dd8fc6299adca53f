// crovin, the launcher that the start-up batch runs before zelbra: it refuses
// a floppy drive, runs the installer when the dictionary is missing, and
// checks that byte-range locks work. When they do not, it looks for
// SHARE.EXE below the search root and puts the SHARE command into dic.bat;
// it never restarts the computer, which would not make the file system
// accept locks: it says so, names the directory and ends with code 1. A
// directory where no file can be created ends it the same way.
// It works in the working directory; its texts are CP850 and Castilian.
//
// Test-only: the environment variable DIC_TEST_SEARCH_ROOT names the
// directory searched for SHARE.EXE in place of "/" (with or without a final
// "/"); the search never leaves it. See also DIC_TEST_SYSFS_ROOT
// (platform/drive.h), DIC_TEST_REFUSE_LOCKS (platform/byte_lock.h) and
// DIC_TEST_LAUNCHER_SCREEN (launcher/text_console.h).
#pragma once

#include <cstdint>
#include <string>

// 1 when the lock test failed.
extern std::int16_t share_missing;
// 1 once SHARE.EXE has been found.
extern std::int16_t share_found;
// The directory holding SHARE.EXE, ending in "/"; afterwards the SHARE
// command line written to dic.bat (the directory followed by "SHARE").
extern std::string share_directory;
// The name searched for: "SHARE.EXE".
extern std::string share_file_name;

// The program: clear screen, drive check, the wait for a dictionary that
// another program has open (launcher/dictionary_wait.h), installation, lock
// test; exit code 0 on the normal way through, 1 where a step ends the
// program.
[[noreturn]] void launcher_main();

// Ends the program with code 1 (after a key) on drive A: or B:.
void refuse_floppy_drive();

// Runs "descom.exe dic.cmp" (after a key) when DICCIO.DTC is missing; ends
// the program with code 1 when no file can be created here.
void check_installation();

// The "$comp" lock test (code 1 when "$comp" cannot be created); when locks
// fail, the SHARE.EXE search, the dic.bat update and the explanation (code 1).
void check_sharing();

// Draws the empty warning box titled "AVISO" in window (10, 10, 73, 20),
// attribute 07h, with two beeps.
void warning_box();

// Depth-first search, in directory order, of the plain directories below
// directory (ending in "/") for share_file_name. directory is extended while
// descending and restored. Result: 1 when found (share_directory and
// share_found set), else 0.
int find_file_in_tree(std::string& directory);

// Writes dic.bat anew (the SHARE line, "crovin", "zelbra"; then the
// explanation that locks are refused and exit code 1), or rewrites it with
// the SHARE line first.
void update_start_batch();
