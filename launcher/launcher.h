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
// (platform/drive.h), DIC_TEST_REFUSE_LOCKS (platform/byte_lock.h) and the
// headless console (launcher/text_console.h).
#pragma once

// The program: clear screen, drive check, the wait for a dictionary that
// another program has open (launcher/dictionary_wait.h), installation, lock
// test; exit code 0 on the normal way through, 1 where a step ends the
// program.
[[noreturn]] void launcher_main();

// Draws the empty warning box titled "AVISO" in window (10, 10, 73, 20),
// attribute 07h, with two beeps.
void warning_box();
