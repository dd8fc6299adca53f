// The records of the dictionary's data file as slots, and a working table
// built from them under the same record numbers, a slot not kept becoming a
// free record: what repair makes of every record, and prune of those it
// keeps. The working table then takes the dictionary's place
// (dictionary_writer.h).
#pragma once

#include <string>
#include <vector>

struct Slot {
  bool keep = false;
  std::string value;    // kept: the entry value
  std::string problem;  // an unsound record: what is wrong
};

// Every slot of the data file, live records kept; *partial when a partial
// slot ends the file. A file that cannot be read ends the command.
std::vector<Slot> read_slots(bool* partial);

// Builds the working table from the slots and closes it.
void build_working_table(const std::vector<Slot>& slots);
