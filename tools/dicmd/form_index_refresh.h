// The form index of the dictionary directory (dictionary/form_index.h)
// kept up to date by the reading commands that look up forms: made at
// their first use, and made again once the dictionary's data file has
// changed since (the forms of the headwords it covered are kept, those of
// new headwords made), or when it is damaged or was made with other
// word-form files.  The commands then find a form without loading an
// analyser.
#pragma once

// Run in the dictionary directory.  Nothing happens where the directory
// cannot be written, the dictionary cannot be read now, or the transducers
// cannot be had: the look-up asks the analyser then, as without an index.
void refresh_form_index(long wait_seconds);
