// Everything of the run-time library that the dictionary program calls:
// the run-time core, the screen, keyboard and forms, and the table layer.
#pragma once

#include "runtime/counted_string.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/strings.h"
#include "screen/field_editor.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/panel.h"
#include "screen/printer.h"
#include "screen/screen_output.h"
#include "screen/screen_slots.h"
#include "tables/tables.h"
