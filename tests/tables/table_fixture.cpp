/*
 * Builds table and field descriptors in memory and links them into the global lists that the table
 * layer works from. Those globals belong to the whole process, so the end of a Schema closes the
 * listed tables and empties lists and ring before its descriptors go. The two readers at the end
 * reach a table's records by number and by index, which lets a test compare both routes; each
 * moves the current record and changes table_status.
 */
#include "table_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "platform/console.h"
#include "platform/headless.h"

Text::Text(const std::string& s) {
  // The length has to fit in byte 0, so text of 300 characters keeps its first 255.
  std::size_t n = s.size() > 255 ? 255 : s.size();
  bytes_[0] = static_cast<Byte>(n);
  std::memcpy(bytes_.data() + 1, s.data(), n);
}

std::string str(ConstCountedString s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

Schema::~Schema() { reset_table_layer(); }

TableDesc* Schema::table(std::vector<FieldShape> fields, bool shared) {
  // A deque does not move its elements when it grows at the end, so the pointers linked below and
  // handed to tests stay valid.
  TableDesc& t = tables_.emplace_back();
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  t.shared = shared ? 1 : 0;
  if (tables_.size() > 1) tables_[tables_.size() - 2].next_table = &t;
  else table_list = &t;
  for (const FieldShape& wanted : fields) {
    FieldDesc& f = fields_.emplace_back();
    f = FieldDesc{};
    f.type = wanted.type;
    f.width = static_cast<std::uint8_t>(wanted.width);
    f.index_kind = wanted.index_kind;
    f.table = &t;
    // The chain runs on from one table's last field to the next table's first, so a field's owner
    // is told by its table pointer.
    if (fields_.size() > 1) fields_[fields_.size() - 2].next_field = &f;
    else field_list = &f;
  }
  return &t;
}

FieldDesc* Schema::field(TableDesc* t, int i) {
  FieldDesc* f = t->first_field;
  // Without first_field, the first declared field of t is the start; table() adds a table's fields
  // in one run, so i steps from there stay inside it while i is in range.
  if (f == nullptr)
    for (FieldDesc& g : fields_)
      if (g.table == t) {
        f = &g;
        break;
      }
  while (i-- > 0) f = f->next_field;
  return f;
}

void reset_table_layer() {
  for (TableDesc* t = table_list; t != nullptr; t = t->next_table) {
    if (t->is_open && t->lock_depth > 0) {
      // The lock nests, so a depth of 3 is cut to 1 to let a single unlock release it.
      t->lock_depth = 1;
      table_unlock(t);
    }
    table_close(t);
  }
  table_list = nullptr;
  field_list = nullptr;
  for (TableDesc*& slot : open_table_ring) slot = nullptr;
  ring_next = 0;
  table_status = 0;
}

ScratchDir::ScratchDir() {
  previous_ = std::filesystem::current_path();
  std::random_device random;
  dir_ = std::filesystem::temp_directory_path() /
         ("dic-tables-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(dir_);
  std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
  if (check_indexes_)
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().extension() == ".idx") expect_index_clean(entry.path().string());
  // Leaves the directory before it is deleted, so the process is not left in a removed one.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

int exit_code_of(const std::function<void()>& body, const char* keys) {
  // Empties the buffers first, or the child would inherit pending output and print it twice.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    console_use_headless();
    headless_type_when_waiting(keys);
    body();
    // _exit does not flush stdio, so the child's output is written here.
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::vector<Byte> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void patch_file(const std::string& name, long offset, const std::vector<Byte>& bytes) {
  // Opening for both reading and writing keeps the bytes outside the patch.
  std::fstream f(name, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(offset);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::string& name, const std::vector<Byte>& bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<Byte> le32(std::int32_t v) {
  // Shifting the unsigned value gives the low byte first: -2 becomes FE FF FF FF.
  auto u = static_cast<std::uint32_t>(v);
  return {static_cast<Byte>(u), static_cast<Byte>(u >> 8), static_cast<Byte>(u >> 16), static_cast<Byte>(u >> 24)};
}

std::vector<std::string> records_in_order(FieldDesc* text_field) {
  TableDesc* t = text_field->table;
  std::vector<std::string> out;
  double count = record_count(t);
  for (double n = 1; n <= count; ++n) {
    record_goto(t, n);
    out.push_back(table_status == 0 ? str(field_get_string(text_field)) : "-");
  }
  return out;
}

std::vector<std::int32_t> walk_index(FieldDesc* field) {
  std::vector<std::int32_t> out;
  switch (field->type) {
    // Each case starts from a bound at the low end of its type, so that the walk begins at the
    // first key.
    case 'N': record_locate_number(field, -INFINITY, locate_ge); break;
    case 'F': record_locate_date(field, Text("00000000"), locate_ge); break;
    default: record_locate_string(field, Text(""), locate_ge); break;
  }
  if (table_status != 0) return out;
  for (std::int32_t n = field->table->current_record; n != 0;) {
    out.push_back(n);
    record_goto(field->table, index_next_record(field));
    // A failed step sets n to 0, which ends the loop.
    n = table_status == 0 ? field->table->current_record : 0;
  }
  return out;
}
