// Opening, creating, re-opening and closing tables; the ring of five open
// tables; the shared record buffer; the table lock; the clean-up hooks of
// the run-time exits.
#include "tables/table.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/uncached_file.h"
#include "runtime/program.h"
#include "runtime/error_numbers.h"
#include "tables/table_change.h"

TableDesc* table_list = nullptr;
FieldDesc* field_list = nullptr;
TableDesc* open_table_ring[kOpenTableSlots] = {};
std::int16_t ring_next = 0;
Byte* record_buffer = nullptr;
std::uint16_t record_buffer_size = 0;

namespace {

// Room for the longest name, an extension and the NUL.
constexpr int kPathSize = kMaxTableName + 4 + 1;

void table_path(const TableDesc* table, const char* extension, char* path) {
  std::size_t n = std::strlen(table->name);
  std::memcpy(path, table->name, n);
  std::memcpy(path + n, extension, std::strlen(extension) + 1);
}

char table_mode(const TableDesc* table) { return table->shared ? kIdxModeShared : kIdxModeExclusive; }

// The data file was just opened as table->data_handle: an exclusive table
// starts with nothing kept of it.
void data_state_take(TableDesc* table) {
  open_data_file_give_back(table->open_data);
  table->open_data = table->shared ? nullptr : open_data_file_take();
}

// The data file is about to be closed.
void data_state_give_back(TableDesc* table) {
  open_data_file_give_back(table->open_data);
  table->open_data = nullptr;
}

// Releases a lock the table holds, whatever its nesting depth: the exits
// must not leave byte 0 locked while the error message waits for a key.
void release_table_lock(TableDesc* table) {
  if (table->lock_depth == 0) return;
  if (!table->is_open) {
    table->lock_depth = 0;  // closing the file released the lock already
    return;
  }
  table->lock_depth = 1;
  table_unlock(table);
  table->lock_depth = 0;
}

void release_all_locks() {
  for (TableDesc* t = table_list; t != nullptr; t = t->next_table) release_table_lock(t);
}

void close_all_tables() {
  for (TableDesc* t = table_list; t != nullptr; t = t->next_table) {
    release_table_lock(t);
    table_close(t);
  }
}

void register_cleanup() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  runtime_set_table_hooks(release_all_locks, close_all_tables);
}

// Empties slot ring_next, closing the table that holds it.  That table
// keeps its layout, name and current record for table_ensure_open.
void free_ring_slot() {
  TableDesc* old = open_table_ring[ring_next];
  if (old == nullptr) return;
  idx_close(&old->index_handle);
  data_state_give_back(old);
  file_close(old->data_handle);
  old->is_open = 0;
  open_table_ring[ring_next] = nullptr;
}

void take_ring_slot(TableDesc* table) {
  table->is_open = 1;
  open_table_ring[ring_next] = table;
  ring_next = static_cast<std::int16_t>(ring_next == kOpenTableSlots - 1 ? 0 : ring_next + 1);
}

// The table's layout, from its first field in field_list on.
void lay_out_record(TableDesc* table) {
  FieldDesc* f = field_list;
  while (f != nullptr && f->table != table) f = f->next_field;
  table_lay_out(table, f);
}

void grow_record_buffer(std::uint16_t length) {
  if (length <= record_buffer_size) return;
  std::free(record_buffer);
  record_buffer = static_cast<Byte*>(std::malloc(length));
  if (record_buffer == nullptr) {
    record_buffer_size = 0;
    error_exit(kErrorNoMemory);
  }
  record_buffer_size = length;
}

// Opens both existing files; false when the data file cannot be opened
// (result in *open_result), error 14 when the index cannot.
// The data file is opened before the index, whose open may wait for
// another program: when that program put new files in the old ones' place
// meanwhile (a compaction), the data file is opened again under its name.
bool read_only_tables = false;

bool open_files(TableDesc* table, int* open_result) {
  char data_path[kPathSize];
  char index_path[kPathSize];
  table_path(table, ".dtc", data_path);
  table_path(table, ".idx", index_path);
  if (read_only_tables) {
    const FileHandle data = file_open(data_path, FileAccess::kRead);
    *open_result = data;
    if (data < 0) return false;
    table->data_handle = data;
    data_state_take(table);
    if (idx_open_read_only(&table->index_handle, index_path) != kIdxOk) error_exit(kErrorCannotOpen);
    return true;
  }
  for (;;) {
    FileHandle data = file_open(data_path, FileAccess::kReadWrite);
    *open_result = data;
    if (data < 0) return false;
    table->data_handle = data;
    data_state_take(table);
    if (table->shared) file_bypass_client_cache(data);
    if (!table->shared && table_change_left(table->name)) {
      // A change that an earlier program left unfinished is undone before
      // the index is read; its writer held byte 0 of the data file.
      // That byte keeps a writer out only while the name still leads to
      // the file locked: a data file a replacement renamed over meanwhile
      // is opened again.
      if (lock_byte_wait(data, 0) != kIdxOk) error_exit(kErrorLock);
      if (!file_still_named(data, data_path)) {
        data_state_give_back(table);
        file_close(data);
        continue;
      }
      table_change_recover(table->name);
      (void)unlock_byte(data, 0);
    }
    if (idx_open(&table->index_handle, index_path, table_mode(table)) != kIdxOk) error_exit(kErrorCannotOpen);
    if (file_still_named(data, data_path)) return true;
    if (idx_close(&table->index_handle) != kIdxOk) error_exit(kErrorCannotOpen);
    data_state_give_back(table);
    file_close(data);
  }
}

// Creates the index file and then the data file, one header slot of zeros.
// A journal of the name is of files that are gone: undone over the new
// ones by the next opener it would write old bytes into them, so it goes.
void create_files(TableDesc* table) {
  (void)file_delete(table_change_journal(table->name).c_str());
  char path[kPathSize];
  table_path(table, ".idx", path);
  if (idx_create(&table->index_handle, path, table_mode(table)) != kIdxOk) error_exit(kErrorCannotCreate);
  table_path(table, ".dtc", path);
  FileHandle data = file_create_new(path);
  if (data < 0) error_exit(kErrorCannotCreate);
  table->data_handle = data;
  data_state_take(table);
  std::memset(record_buffer, 0, table->record_length);
  data_write_new_header(table_data_file(table), record_buffer);
}

}  // namespace

std::uint16_t field_size(const FieldDesc* field) { return field_storage_size(field->type, field->width); }

void table_lay_out(TableDesc* table, FieldDesc* first_field) {
  FieldDesc* f = first_field;
  table->first_field = f;
  std::uint16_t length = kFirstFieldOffset;
  std::uint8_t indexes = 0;
  for (; field_of(f, table); f = f->next_field) {
    f->offset = length;
    length = static_cast<std::uint16_t>(length + field_size(f));
    if (f->index_kind != 'N') f->index_number = ++indexes;
  }
  table->record_length = length < kMinRecordLength ? kMinRecordLength : length;
}

void table_use(TableDesc* table, ConstCountedString name) {
  if (table->is_open) return;
  register_cleanup();
  free_ring_slot();
  int n = cs_len(name) > kMaxTableName ? kMaxTableName : cs_len(name);
  std::memcpy(table->name, name + 1, n);
  table->name[n] = '\0';
  table->current_record = 0;
  lay_out_record(table);
  grow_record_buffer(table->record_length);
  int open_result = 0;
  if (!open_files(table, &open_result)) {
    if (open_result != kFileNotFound || table->shared || read_only_tables) error_exit(kErrorCannotOpen);
    create_files(table);
  }
  take_ring_slot(table);
}

void table_close(TableDesc* table) { (void)table_close_written(table); }

void tables_read_only(bool on) { read_only_tables = on; }
bool tables_are_read_only() { return read_only_tables; }

bool table_close_written(TableDesc* table) {
  if (!table->is_open) return true;
  if (table_change_open(table)) table_change_abandon();
  // The header of an exclusive table that changed since its last change
  // (the engine would write it at its close) goes on disk through a change
  // of its own, as every write of the table's files does: a journal whose
  // emptying a crash undid finds the files as its change left them, which
  // a write beside it would spoil.
  // (Once: a change that ends the program through an error closes the
  // tables again on the way out, and that close writes the header itself.)
  static bool header_change = false;
  bool header = true;
  if (!header_change && !table->shared && !read_only_tables &&
      table->index_handle.write_policy == kIdxWriteThrough && table->index_handle.header_dirty) {
    header_change = true;
    table_change_begin(table);
    header = table_change_commit(table).ok();
    header_change = false;
  }
  const std::int16_t index = idx_close(&table->index_handle);
  data_state_give_back(table);
  const int data = file_close(table->data_handle);
  table->is_open = 0;
  for (TableDesc*& slot : open_table_ring)
    if (slot == table) slot = nullptr;
  return header && index == kIdxOk && data == 0;
}

namespace {
TableReopenCheck g_reopen_check = nullptr;
}  // namespace

void table_set_reopen_check(TableReopenCheck check) { g_reopen_check = check; }

void table_open_again(TableDesc* table) {
  if (table->is_open) return;
  table->lock_depth = 0;
  if (table->record_length == 0) error_exit(kErrorNeverOpened);
  free_ring_slot();
  int open_result = 0;
  if (!open_files(table, &open_result)) error_exit(kErrorCannotOpen);
  take_ring_slot(table);
  if (table->shared && g_reopen_check != nullptr) g_reopen_check(table);
}

// While the table lock is held, the index keeps its header lock too: every
// other program's operation waits for the table lock first, so holding it
// costs nobody anything, and the operations inside read the index header
// once instead of each on its own.
void table_lock_shared(TableDesc* table) {
  if (!table->shared) return;
  if (++table->lock_depth > 1) return;
  if (lock_byte_wait(table->data_handle, 0) != kIdxOk) {
    // The lock was not taken: the exit must not try to release it (which
    // would fail in turn and report 104 in place of 103).
    table->lock_depth = 0;
    error_exit(kErrorLock);
  }
  table_change_recover(table->name);
  if (idx_hold(&table->index_handle) != kIdxOk) {
    unlock_byte(table->data_handle, 0);
    table->lock_depth = 0;
    error_exit(kErrorLock);
  }
}

void table_unlock_shared(TableDesc* table) {
  if (!table->shared || table->lock_depth == 0) return;
  if (--table->lock_depth > 0) return;
  const bool released = idx_release(&table->index_handle) == kIdxOk;
  if (unlock_byte(table->data_handle, 0) != kIdxOk || !released) error_exit(kErrorUnlock);
}

void table_index_pause(TableDesc* table) {
  if (!table->shared || table->lock_depth == 0) return;
  if (idx_release(&table->index_handle) != kIdxOk) error_exit(kErrorUnlock);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (idx_hold(&table->index_handle) != kIdxOk) error_exit(kErrorLock);
}

double record_count(TableDesc* table) {
  table_ensure_open(table);
  table_lock(table);
  std::int64_t count = data_slot_count(table_data_file(table)) - 1;
  table_unlock(table);
  return static_cast<double>(count);
}
