// The screen's part of the run time: the error exit's message on line 25
// with its key wait, and the screen image of a resume file put into the
// screen copy. A program with a screen connects them before runtime_start.
#pragma once

void screen_connect_runtime();
