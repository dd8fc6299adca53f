// A packed arena for the transducers a program loads: lttoolbox builds an
// analyser out of some 400,000 small blocks (a map node and three arrays
// for each transition), each of which the C library's allocator gives a
// header and rounds up; kept for the whole run, they cost some 19 MB an
// analyser.  Allocated here, one after the other at the alignment their
// size allows, they cost some 11 MB.
//
// A program takes the arena by linking transducer_arena.cpp (the CMake
// object library dic_transducer_arena): it replaces the global operator
// new and delete of the whole program, which serve from the arena only
// while transducer_load loads a file on this thread, and from malloc
// otherwise.  A block of the arena is never given back (a transducer is
// kept for the run); a program without it, a shared object (whose
// replacement would meet libraries that allocate through another) and a
// build under the address sanitizer load the transducers through malloc.
#pragma once

// Starts (on true) or ends the arena's service of this thread's
// allocations.  Weak: null where the program did not link the arena.
extern "C" void dic_transducer_arena(bool on) __attribute__((weak));
