// The writer of a change's rollback journal: the commit of the files held
// by an open change (platform/held_file.h), in the layout and under the
// invariants of platform/journal_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/change_journal.h"
#include "platform/held_file.h"

// The journal's bytes for a change of these files: their plain names, old
// and new lengths, and a record of each run of units the change wrote.
std::vector<std::uint8_t> journal_encode(const std::vector<HeldFile*>& files);

// Makes the change of these files whole on disk through the journal of
// that name, or not at all (platform/change_journal.h, change_commit).
ChangeOutcome journal_commit(const std::string& journal, const std::vector<HeldFile*>& files);

// Empties the journal of that name and syncs it (J2); nothing to do
// without one.
ChangeOutcome journal_empty(const std::string& journal);

// The file of a plain name in the journal's directory (J4).
std::string journal_beside(const std::string& journal, const std::string& name);
