// Procedure calls of the dictionary program.  Every call goes through the
// run time's return-point stack: the caller pushes the number of its return
// point, runs the procedure, and on the way back pops the stack and checks
// that the number is its own.  The stack's limit (error 5) and an empty
// stack (error 6) are the run time's; a number that is not the caller's can
// only mean a damaged stack and ends the program like an empty one.
#pragma once

#include <cstdint>

// The return points of the program, one per call site (0..49).
enum ReturnPoint : std::int16_t {
  kAfterDictionaryOpen = 0,
  kAfterCastilianScreen,
  kAfterAsturianScreen,
  kAfterLookUp,
  kAfterCompact,
  kAfterListFromScreen,
  kAfterBlankMessage,
  kAfterInitialMessage,
  kAfterAddWordNotFound,
  kAfterAddWordNoMatch,
  kAfterBrowse,
  kAfterAskTranslation,
  kAfterStoreEntry,
  kAfterStoreReverse,
  kAfterEmptyTranslationMessage,
  kAfterStoreReverseEntry,
  kAfterBrowseSetup,
  kAfterBrowseStart,
  kAfterFirstPage,
  kAfterRestartRedraw,
  kAfterDrawRowRedraw,
  kAfterDrawRowForward,
  kAfterDrawRowBack,
  kAfterBarPlain,
  kAfterBarHighlighted,
  kAfterListFromBrowse,
  kAfterPageForward,
  kAfterPageBack,
  kAfterPagingHighlight,
  kAfterRestartDelete,
  kAfterRestartHome,
  kAfterListHeader,
  kAfterListLine,
  kAfterListNextRow,
  kAfterListFooter,
  kAfterListFooterPage,
  kAfterListHeaderPage,
  kAfterPrintFromList,
  kAfterPrintFromPrompt,
  kAfterPrintHeader,
  kAfterPrintEntryLine,
  kAfterPrintHeaderPage,
  kAfterCompactRefused,
  kAfterRestartChanged,
  kAfterAddWordFromList,
  kReturnPointCount
};
static_assert(kReturnPointCount <= 50);

// Runs procedure as the call of return point `point`.
void app_call(ReturnPoint point, void (*procedure)());
