// Slots of the data file and the working table built from them.
#include "tools/dicmd/record_slots.h"

#include <array>
#include <cstring>

#include "dictionary/dictionary_table.h"
#include "tables/table_replace.h"
#include "tables/tables.h"
#include "tools/dicmd/dictionary_writer.h"
#include "tools/dicmd/entry_record.h"

namespace {

// Reads the data file into slots and writes slots to a working table in which slot i is record i +
// 1. Between the two calls a caller may clear keep to drop an entry without shifting the numbers
// after it. These two descriptors are shared by every build, so one working table can be open at a
// time.
TableDesc g_work;
FieldDesc g_work_field;

}  // namespace

std::vector<Slot> read_slots(bool* partial) {
  const EntryLayout layout;
  const DataContents contents = dictionary_data_or_fail(layout);
  *partial = contents.partial_slot;
  std::vector<Slot> out;
  for (EntryRecord& e : entry_records_parse(layout, contents)) {
    Slot s;
    s.keep = e.state == RecordState::kLive;
    s.value = std::move(e.value);
    // Free and unsound records both have keep false; the problem text is what tells them apart.
    if (e.state == RecordState::kUnsound) s.problem = e.problem;
    out.push_back(std::move(s));
  }
  return out;
}

void build_working_table(const std::vector<Slot>& slots) {
  working_table_started();
  working_table_open(&g_work, &g_work_field);
  // Stands in a slot that is to be free until it is deleted.
  const std::string placeholder = std::string(1, kDirectionCastilian) + std::string(kHeadwordWidth, 'X') + "X";
  // Each text is a length byte followed by the value. The vector gets its full size now because
  // counted keeps pointers into it, which growth would invalidate.
  std::vector<std::array<Byte, 1 + kEntryWidth>> texts(slots.size());
  std::vector<ConstCountedString> counted;
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string& v = slots[i].keep ? slots[i].value : placeholder;
    texts[i][0] = static_cast<Byte>(v.size());
    std::memcpy(texts[i].data() + 1, v.data(), v.size());
    counted.push_back(texts[i].data());
  }
  if (!counted.empty()) {
    record_append_texts(&g_work, counted.data(), 1);
    table_replace_step("copy");
    record_append_texts(&g_work, counted.data() + 1, counted.size() - 1);
  }
  // Deletion waits until all records are appended, since a record freed earlier could be reused by
  // the next append and upset the numbering.
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].keep) record_delete(&g_work, static_cast<double>(i + 1));
  working_table_close(&g_work);
}

