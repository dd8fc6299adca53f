// The user-break handler: Ctrl-C (SIGINT) asks "Interrumpido por el usuario.
// C-Continuar  T-Terminar" on line 25.  T ends the program with exit code 100
// on a cleared screen; any other character puts the screen back and the
// program goes on where it was.  The signal itself only sets a flag
// (platform/signals.h); the handler runs at the next key read
// (user_break_poll in screen/hotkeys.h), never inside the signal handler.
#pragma once

// Connects the handler to Ctrl-C.  The first key read connects it as well,
// so a program is covered once it reads keys.
void user_break_connect();
