// Entry values from word pairs.
#include "tools/dictconv/entry_values.h"

#include "dictionary/entry_value.h"
#include "dictionary/typed_word.h"
#include "platform/cp850.h"

namespace {

// Turns each word pair into at most two dictionary values and tallies whatever is left out.
// add_pair_values converts and checks both sides, then calls add_value once for each direction; a
// failure before that point drops the whole pair, while a bad headword inside add_value drops only
// that direction. The values gather in a set shared by all calls, so duplicates merge there
// although the tally still counts them.
void count(ConversionTally& tally, DropReason reason) {
  ++tally.dropped[static_cast<size_t>(reason)];
}

DropReason drop_reason(HeadwordFault fault) {
  switch (fault) {
    case HeadwordFault::kBlank: return DropReason::headword_blank;
    case HeadwordFault::kInitial: return DropReason::headword_initial;
    case HeadwordFault::kNoLetter:
    case HeadwordFault::kNone: break;
  }
  return DropReason::no_letter;
}

// One value, or a drop counted against the headword.
void add_value(char direction, const std::string& headword, const std::string& translation,
               std::set<EntryValue>& values, ConversionTally& tally) {
  std::string key;
  // The check also fills key, the form of the headword that is stored, so key is used only after
  // the check reports no fault.
  if (const HeadwordFault fault = typeable_headword(headword, &key); fault != HeadwordFault::kNone) {
    count(tally, drop_reason(fault));
    return;
  }
  ++tally.values_made;
  values.insert(entry_value(direction, key, translation));
}

}  // namespace

void add_pair_values(const std::string& castilian, const std::string& asturian,
                     std::set<EntryValue>& values, ConversionTally& tally) {
  ++tally.pairs;
  std::string headword, translation;
  if (!cp850_from_utf8(castilian, Cp850Lack::kRefuse, &headword) ||
      !cp850_from_utf8(asturian, Cp850Lack::kRefuse, &translation)) {
    count(tally, DropReason::not_cp850);
    return;
  }
  const std::string forward = stored_translation(translation);
  const std::string backward = stored_translation(headword);
  // Both sides are tested because each can end up as the translation of the other.
  if (!holds_letter(forward) || !holds_letter(backward)) {
    count(tally, DropReason::no_letter);
    return;
  }
  add_value(kDirectionCastilian, headword, forward, values, tally);
  // A translation with a space cannot be a headword, so it is skipped here without being counted
  // as a drop: "por favor" makes the forward value only.
  if (forward.find(' ') == std::string::npos) add_value(kDirectionAsturian, forward, backward, values, tally);
}

const char* drop_reason_name(DropReason reason) {
  switch (reason) {
    case DropReason::not_cp850: return "pairs with a character outside CP850";
    case DropReason::no_letter: return "pairs with a side that holds no letter";
    case DropReason::headword_blank: return "entries whose headword holds a blank";
    case DropReason::headword_initial: return "entries whose headword does not begin with A-Z";
    // count_ only gives the size of the tally array and is no reason in itself.
    case DropReason::count_: break;
  }
  return "?";
}
