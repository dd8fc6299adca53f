// Fuzz target: the table layer on a data file and an index file, and a
// program of record operations on them.
//
// Input: a flags byte; the table's layout (a field count, then type, width
// and index kind of each field); unless the files are created new, the data
// file and the index file, each a 2-byte length and its bytes; then the
// operations, a code byte each and their arguments: appends with values from
// the input, deletes, moves by number, searches by every operator, field
// reads, steps along an index, closes, and reopenings in the other mode.
//
// The table layer ends the program on every failure. Here the linker routes
// its calls of error_exit to one that throws back to this harness, which
// then does what the program's exit does (locks released, tables closed) and
// goes on with the next operation, as the next run of the program would.
//
// Nothing may crash or read out of bounds, whatever the files hold. An
// index file that passes the checker at the start passes it at the end. And
// files created new stay in step, whatever the operations and their
// refusals: every live record stands in each index of the table under its
// key, the indexes hold nothing else, and the free chain holds exactly the
// free slots.
//
// With DIC_FUZZ_TRACE set in the environment every operation and every
// refusal is printed, to follow a crashing input.
#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "isam/engine.h"
#include "isam/index_check.h"
#include "platform/files.h"
#include "tables/data_file.h"
#include "tables/open_data_file.h"
#include "tables/tables.h"

namespace {

struct TableExit {
  int number;
};

}  // namespace

// Takes the place of the run-time library's error_exit for the table layer
// (-Wl,--wrap, see CMakeLists.txt).
extern "C" [[noreturn]] void __wrap__Z10error_exiti(int number) { throw TableExit{number}; }

namespace {

constexpr std::uint8_t kFlagShared = 1;
constexpr std::uint8_t kFlagCreate = 2;
constexpr int kMaxFields = 4;
constexpr int kWalkLimit = 5000;

const std::string& base_name() {
  static const std::string name = "/tmp/dic-tables-fuzz-" + std::to_string(getpid());
  return name;
}

// A counted string held by value.
struct Counted {
  std::array<Byte, 256> bytes{};
  explicit Counted(const std::string& s) {
    std::size_t n = s.size() > 255 ? 255 : s.size();
    bytes[0] = static_cast<Byte>(n);
    std::memcpy(bytes.data() + 1, s.data(), n);
  }
  ConstCountedString cs() const { return bytes.data(); }
};

bool trace() {
  static const bool on = std::getenv("DIC_FUZZ_TRACE") != nullptr;
  return on;
}

// The descriptors this process holds.
std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return fds;
  for (dirent* e = readdir(d); e != nullptr; e = readdir(d))
    if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
  fds.erase(dirfd(d));
  closedir(d);
  return fds;
}

[[noreturn]] void breach(const char* what, long a, long b) {
  std::fprintf(stderr, "table broken: %s (%ld, %ld)\n", what, a, b);
  std::abort();
}

std::vector<Byte> file_image(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_image(const std::string& path, const std::string& bytes) {
  FileHandle f = file_create(path.c_str());
  if (f < 0) return false;
  bool ok = bytes.empty() || file_write(f, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  return file_close(f) == 0 && ok;
}

class Harness {
 public:
  explicit Harness(FuzzInput& in) : in_(in), descriptors_(open_descriptors()) {}
  ~Harness() { reset(); }

  // The declaration: fields of text, number, date, or no value at all.
  void declare(bool shared) {
    std::memset(static_cast<void*>(&table_), 0, sizeof table_);
    table_.shared = shared ? 1 : 0;
    field_count_ = in_.byte() % kMaxFields + 1;
    for (int i = 0; i < field_count_; ++i) {
      FieldDesc& f = fields_[i];
      f = FieldDesc{};
      static constexpr char kTypes[] = {'L', 'L', 'L', 'N', 'N', 'F', 'F', 'X'};
      static constexpr char kIndexKinds[] = {'N', 'S', 'U'};
      f.type = kTypes[in_.byte() % 8];
      std::uint8_t w = in_.byte();
      f.width = static_cast<std::uint8_t>(w < 240 ? w % 24 : w);
      f.index_kind = kIndexKinds[in_.byte() % 3];
      f.table = &table_;
      f.next_field = i + 1 < field_count_ ? &fields_[i + 1] : nullptr;
    }
    table_list = &table_;
    field_list = &fields_[0];
  }

  FieldDesc* field(std::uint8_t b) { return &fields_[b % field_count_]; }

  // Every call into the table layer goes through here: a refusal is the end
  // of one program run.
  template <typename F>
  bool guarded(F body) {
    try {
      body();
      return true;
    } catch (const TableExit& e) {
      if (trace()) std::fprintf(stderr, "  error %d\n", e.number);
      last_error_ = e.number;
      ++errors_;
      program_end();
      return false;
    }
  }

  void use() {
    const Counted name(base_name());
    guarded([&] { table_use(&table_, name.cs()); });
  }

  std::string text_of() {
    std::uint8_t b = in_.byte();
    return in_.bytes(b < 224 ? b % 12 : b);
  }

  std::string date_of() {
    std::string d;
    for (int i = 0; i < 8; ++i) {
      std::uint8_t b = in_.byte();
      d += static_cast<char>((b & 0x80) ? b : '0' + b % 10);
    }
    return d;
  }

  double number_of() {
    std::uint8_t b = in_.byte();
    static constexpr double kNumbers[] = {0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 10.0, 1e300, -1e-300,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::denorm_min()};
    constexpr int kCount = sizeof kNumbers / sizeof kNumbers[0];
    if (b < kCount) return kNumbers[b];
    if (b < 200) return b - 100;
    std::string raw = in_.bytes(8);
    raw.resize(8, '\0');
    double v;
    std::memcpy(&v, raw.data(), 8);
    return v;
  }

  // A value for field f; now and then one of the other kind.
  FieldValue value_for(const FieldDesc& f, std::vector<Counted>& texts, bool other_kind) {
    bool number = (f.type == 'N') != other_kind;
    if (number) return FieldValue(number_of());
    texts.emplace_back(f.type == 'F' ? date_of() : text_of());
    return FieldValue(texts.back().cs());
  }

  void append() {
    std::uint8_t shape = in_.byte();
    std::vector<Counted> texts;
    texts.reserve(kMaxFields + 1);
    std::vector<FieldValue> v;
    for (int i = 0; i < field_count_; ++i) {
      const FieldDesc& f = fields_[i];
      if (f.type != 'L' && f.type != 'N' && f.type != 'F') continue;
      v.push_back(value_for(f, texts, (shape & 0x0F) == 1 + i));
    }
    // Now and then one value too many or too few.
    if ((shape & 0x30) == 0x30) v.push_back(FieldValue(1.0));
    if ((shape & 0x30) == 0x20 && !v.empty()) v.pop_back();
    guarded([&] {
      switch (v.size()) {
        case 0: record_append(&table_, {}); break;
        case 1: record_append(&table_, {v[0]}); break;
        case 2: record_append(&table_, {v[0], v[1]}); break;
        case 3: record_append(&table_, {v[0], v[1], v[2]}); break;
        case 4: record_append(&table_, {v[0], v[1], v[2], v[3]}); break;
        default: record_append(&table_, {v[0], v[1], v[2], v[3], v[4]}); break;
      }
    });
  }

  double record_of() {
    std::uint8_t b = in_.byte();
    switch (b) {
      case 255: return -1;
      case 254: return 2.5;
      case 253: return 1e12;
      case 252: return std::numeric_limits<double>::quiet_NaN();
      default: return b % 24;
    }
  }

  void locate() {
    FieldDesc* f = field(in_.byte());
    std::uint8_t how = in_.byte();
    std::int16_t op = static_cast<std::int16_t>(how % 9);
    std::vector<Counted> texts;
    texts.reserve(1);
    FieldValue value = value_for(*f, texts, (how & 0xF0) == 0xF0);
    guarded([&] { record_locate(f, value, op); });
  }

  // A field read through the getter of its type, as the program reads its
  // fields; a field of no value has none.
  void read_field() {
    FieldDesc* f = field(in_.byte());
    switch (f->type) {
      case 'L': guarded([&] { field_get_string(f); }); break;
      case 'N': guarded([&] { field_get_number(f); }); break;
      case 'F': guarded([&] { field_get_date(f); }); break;
      default: break;
    }
  }

  // From the first key of the field's index along index_next_record.
  void walk() {
    FieldDesc* f = field(in_.byte());
    const Counted empty("");
    guarded([&] {
      if (f->type == 'N')
        record_locate_number(f, -std::numeric_limits<double>::infinity(), locate_ge);
      else
        record_locate_string(f, empty.cs(), locate_ge);
      for (int n = 0; n < kWalkLimit && table_.current_record > 0; ++n) {
        double next = index_next_record(f);
        record_goto(&table_, next);
        if (next == 0) break;
      }
    });
  }

  void operations() {
    while (!in_.empty()) {
      std::uint8_t op = in_.byte();
      if (trace()) std::fprintf(stderr, "operation %d, current record %d\n", op % 12, table_.current_record);
      switch (op % 12) {
        case 0:
        case 1: append(); break;
        case 2: {
          double n = record_of();
          guarded([&] { record_delete(&table_, n); });
          break;
        }
        case 3: {
          double n = record_of();
          guarded([&] { record_goto(&table_, n); });
          break;
        }
        case 4:
        case 5: locate(); break;
        case 6: read_field(); break;
        case 7: {
          FieldDesc* f = field(in_.byte());
          guarded([&] { index_next_record(f); });
          break;
        }
        case 8: guarded([&] { record_count(&table_); }); break;
        case 9: walk(); break;
        case 10: guarded([&] { table_close(&table_); }); break;
        default:
          // Closed and opened again, shared or exclusive.
          guarded([&] { table_close(&table_); });
          table_.shared = (op & 0x80) ? 1 : 0;
          use();
          break;
      }
    }
  }

  // What the program's exit does: every lock released, every table closed.
  void program_end() {
    try {
      if (table_.is_open && table_.lock_depth > 0) {
        table_.lock_depth = 1;
        table_unlock(&table_);
      }
    } catch (const TableExit&) {
    }
    table_.lock_depth = 0;
    try {
      table_close(&table_);
    } catch (const TableExit&) {
    }
    // And every descriptor closed: a table whose index would not open
    // keeps its data file's, an index whose close failed its own. What the
    // engine kept of that index goes with it, as with the process.
    if (table_.index_handle.open_file != nullptr) {
      isam::open_file_give_back(table_.index_handle.open_file);
      table_.index_handle.open_file = nullptr;
      table_.index_handle.state = kIdxStateClosed;
    }
    // So does what the table layer kept of that data file.
    if (table_.open_data != nullptr) {
      open_data_file_give_back(table_.open_data);
      table_.open_data = nullptr;
    }
    for (int fd : open_descriptors()) {
      if (descriptors_.count(fd)) continue;
      close(fd);
    }
  }

  void reset() {
    program_end();
    table_list = nullptr;
    field_list = nullptr;
    for (TableDesc*& slot : open_table_ring) slot = nullptr;
    ring_next = 0;
    table_status = 0;
  }

  // Files created new: data file, free chain and indexes in step.
  void check_in_step(const std::string& data_path, const std::string& index_path) {
    const std::vector<Byte> data = file_image(data_path);
    const int length = table_.record_length;
    if (length < kMinRecordLength || data.size() < static_cast<std::size_t>(length))
      breach("data file shorter than its header slot", static_cast<long>(data.size()), length);
    const long slots = static_cast<long>(data.size() / length);
    std::set<long> free_slots;
    for (long n = 1; n < slots; ++n) {
      Byte status = data[n * length + kStatusOffset];
      if (status == kStatusFree) free_slots.insert(n);
      else if (status != kStatusLive) breach("slot neither live nor free", n, status);
    }
    std::set<long> chain;
    for (std::int32_t n = get_le32(data.data() + kFreeHeadOffset); n != 0;
         n = get_le32(data.data() + n * length + kFreeLinkOffset)) {
      if (n < 1 || n >= slots) breach("free chain leaves the file", n, slots);
      if (!chain.insert(n).second) breach("free chain loops", n, 0);
      if (!free_slots.count(n)) breach("free chain names a live slot", n, 0);
    }
    if (chain.size() != free_slots.size())
      breach("free slots off the chain", static_cast<long>(free_slots.size()), static_cast<long>(chain.size()));

    IndexHandle h{};
    if (idx_open(&h, index_path.c_str(), 'E') != kIdxOk) breach("index does not open", h.status, 0);
    for (int i = 0; i < field_count_; ++i) {
      const FieldDesc& f = fields_[i];
      if (f.index_kind == 'N') continue;
      long live = 0;
      for (long n = 1; n < slots; ++n) {
        if (free_slots.count(n)) continue;
        ++live;
        char key[kKeyBufferSize] = "";
        key_from_field(&f, data.data() + n * length + f.offset, key);
        std::int16_t r = idx_find(&h, f.index_number, key, static_cast<std::int32_t>(n), nullptr, 0);
        if (r != kIdxOk) breach("live record missing from an index", n, f.index_number);
      }
      long entries = 0;
      for (std::int16_t r = idx_first(&h, f.index_number, nullptr, 0); r == kIdxOk;
           r = idx_next(&h, f.index_number, nullptr, 0)) {
        if (free_slots.count(h.record_number) || h.record_number < 1 || h.record_number >= slots)
          breach("index entry of no live record", h.record_number, f.index_number);
        ++entries;
      }
      if (entries != live) breach("index entries and live records differ", entries, live);
    }
    idx_close(&h);
  }

  FuzzInput& in_;
  const std::set<int> descriptors_;  // held before the run
  TableDesc table_{};
  std::array<FieldDesc, kMaxFields> fields_{};
  int field_count_ = 0;
  int errors_ = 0;
  int last_error_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.byte();
  const bool shared = flags & kFlagShared;
  const bool created = flags & kFlagCreate;
  const std::string data_path = base_name() + ".dtc";
  const std::string index_path = base_name() + ".idx";
  file_delete(data_path.c_str());
  file_delete(index_path.c_str());

  bool index_sound = true;
  {
    Harness harness(in);
    harness.declare(created ? false : shared);
    if (!created) {
      if (!write_image(data_path, in.bytes(in.u16())) || !write_image(index_path, in.bytes(in.u16()))) return 0;
      index_sound = isam::index_check_file(index_path.c_str()).clean();
    }
    harness.use();
    if (created && shared) {
      // Shared tables are not created: the files are made exclusive first.
      harness.guarded([&] { table_close(&harness.table_); });
      harness.table_.shared = 1;
      harness.use();
    }
    harness.operations();
    harness.program_end();

    if (index_sound) {
      isam::IndexCheckReport report = isam::index_check_file(index_path.c_str());
      if (!report.clean()) {
        for (const isam::IndexProblem& p : report.problems)
          std::fprintf(stderr, "node %d: %s%s\n", p.node, p.damage ? "" : "(note) ", p.text.c_str());
        breach("the checker finds damage in the index", harness.errors_, harness.last_error_);
      }
    }
    if (created && harness.table_.record_length != 0) harness.check_in_step(data_path, index_path);
  }
  file_delete(data_path.c_str());
  file_delete(index_path.c_str());
  return 0;
}
