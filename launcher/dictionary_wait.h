// The launcher's wait for a dictionary that another program has open: the
// dictionary program of another user (the exclusive lock of DICCIO.idx), or
// the installer at work on it (the lock of its working index). The launcher
// then shows so in the warning box and waits until it is free, so that the
// steps after it neither run a second installation nor start zelbra onto a
// wait of its own. Esc leaves with exit code 1; so does the end of input (no
// keyboard to wait at), the message then also going to standard error.
// Where locks are not to be had at all nothing is waited for: the lock
// test, later, deals with that.
#pragma once

// Returns at once when the dictionary is free, else when it has come free
// (the box erased again).
void wait_for_dictionary();
