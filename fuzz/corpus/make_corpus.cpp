// Writes the starting inputs of the fuzz targets that read a program of
// operations (see README.md): each is assembled here in the input language
// of its target, around index files, data files and archives made by the
// engine, the table layer and the encoder themselves.
//
//   build-fuzz/fuzz/tools/make_corpus fuzz/corpus
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "isam/format.h"
#include "isam/isam.h"
#include "tables/tables.h"
#include "tools/archive/dic_archive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void fail(const char* what) {
  std::fprintf(stderr, "make_corpus: %s\n", what);
  std::exit(1);
}

// An input being assembled.
struct Program {
  Bytes bytes;
  Program& byte(int b) {
    bytes.push_back(static_cast<std::uint8_t>(b));
    return *this;
  }
  Program& u16(int v) { return byte(v & 0xFF).byte((v >> 8) & 0xFF); }
  Program& raw(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Program& image(const Bytes& b) {
    u16(static_cast<int>(b.size()));
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

// ---- the index engine's input (fuzz/isam/open_walk_fuzz.cpp) ----------------

enum IsamOp {
  kInsert = 0, kInsertUnique = 1, kDelete = 2, kDeleteCurrent = 3, kFind = 4, kNext = 5, kPrev = 6,
  kFirst = 7, kLast = 8, kReread = 9, kInsertRun = 10, kDeleteRun = 11, kReopen = 12, kLock = 13, kWalk = 14,
};
constexpr int kOtherHandle = 0x80;

// Indexes 1..3 and the lock index as the target mostly picks them, any
// other through the bytes that ask for any number.
Program& isam_index(Program& p, int index) {
  if (index <= 3) return p.byte(index - 1);
  return p.byte(index == kIdxLockIndex ? 0xC0 : 128 + (index + 4) % 22);
}
Program& isam_key(Program& p, const std::string& k) {
  p.byte(k.size() < 6 ? static_cast<int>(k.size()) : 192 + static_cast<int>(k.size()));
  return p.raw(k);
}
Program& isam_record(Program& p, int r) { return p.u16(r & 0xFFFF); }
Program& isam_length(Program& p, int n) { return p.byte(n < 128 ? n : 128 + n / 136); }

void isam_insert(Program& p, int index, const std::string& key, int record, int length, int fill, int op = kInsert) {
  isam_length(isam_record(isam_key(isam_index(p.byte(op), index), key), record), length).byte(fill);
}
void isam_delete(Program& p, int index, const std::string& key, int record, int op = kDelete) {
  isam_record(isam_key(isam_index(p.byte(op), index), key), record);
}
void isam_run(Program& p, int op, int count, bool same_key, int index, const std::string& prefix, int record,
              int length) {
  isam_record(isam_key(isam_index(p.byte(op).byte((count - 1) | (same_key ? 128 : 0)), index), prefix), record);
  if (op == kInsertRun) isam_length(p, length);
}
void isam_step(Program& p, int op, int index, int buffer) { isam_index(p.byte(op), index).byte(buffer); }
void isam_find(Program& p, int index, const std::string& key, int record, int buffer) {
  isam_record(isam_key(isam_index(p.byte(kFind), index), key), record).byte(buffer);
}

Bytes index_after_splits(const std::string& path) {
  IndexHandle h{};
  std::remove(path.c_str());
  if (idx_create(&h, path.c_str(), 'E') != kIdxOk) fail("cannot create an index file");
  for (int i = 0; i < 60; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%03d", i * 7 % 60);
    std::uint8_t payload[40];
    std::memset(payload, 'a' + i % 26, sizeof payload);
    if (idx_insert(&h, 1 + i % 2, key, i, payload, sizeof payload) != kIdxOk) fail("cannot insert");
  }
  idx_close(&h);
  Bytes b = read_file(path);
  std::remove(path.c_str());
  return b;
}

// A file whose last split stopped before it named its new leaf in the
// root: the root's last separator taken out again. The leaf chain still
// leads to the leaf, and the next split of that leaf puts its separator
// where its key sorts.
Bytes index_with_a_cut_split(const std::string& path) {
  IndexHandle h{};
  std::remove(path.c_str());
  if (idx_create(&h, path.c_str(), 'E') != kIdxOk) fail("cannot create an index file");
  std::uint8_t payload[40];
  std::memset(payload, 'c', sizeof payload);
  for (int i = 0; i < 120; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%03d", i);
    if (idx_insert(&h, 1, key, i, payload, sizeof payload) != kIdxOk) fail("cannot insert");
  }
  idx_close(&h);
  Bytes b = read_file(path);
  std::remove(path.c_str());
  using isam::get16;
  using isam::put16;
  std::uint8_t* root = b.data() + isam::kBlockSize * (get16(b.data() + isam::kHdrRoot) + 1);
  int count = get16(root + isam::kNodeCount);
  if (get16(b.data() + isam::kHdrHeight) != 2 || count < 2) fail("the file did not grow a branch root");
  int off = isam::kNodeHeaderSize;
  for (int i = 0; i + 1 < count; ++i) off += 1 + root[off];
  int size = 1 + root[off];
  std::memset(root + off, 0, static_cast<std::size_t>(size));
  put16(root + isam::kNodeCount, count - 1);
  put16(root + isam::kNodeFree, get16(root + isam::kNodeFree) + size);
  return b;
}

Bytes new_index(const std::string& path) {
  IndexHandle h{};
  std::remove(path.c_str());
  if (idx_create(&h, path.c_str(), 'E') != kIdxOk) fail("cannot create an index file");
  idx_close(&h);
  Bytes b = read_file(path);
  std::remove(path.c_str());
  return b;
}

void isam_corpus(const fs::path& dir, const std::string& scratch) {
  {
    // A new exclusive file: runs that split leaves, payloads over parts,
    // then deletes, steps and walks.
    Program p;
    p.byte(2);
    isam_run(p, kInsertRun, 40, false, 1, "WORD", 7, 300);
    isam_run(p, kInsertRun, 30, true, 2, "SAME", 100, 20);
    isam_insert(p, 3, "LONG", 1, 2 * 136 + 128, 9);
    isam_step(p, kWalk, 1, 2);
    isam_run(p, kDeleteRun, 20, false, 1, "WORD", 7, 0);
    isam_find(p, 1, "WORD03", 0, 3);
    isam_step(p, kNext, 1, 1);
    isam_step(p, kPrev, 1, 1);
    p.byte(kDeleteCurrent).byte(0);
    isam_step(p, kReread, 1, 2);
    p.byte(kReopen);
    isam_step(p, kWalk, 2, 0);
    isam_step(p, kLast, 3, 3);
    write_file(dir / "new-exclusive-runs", p.bytes);
  }
  {
    // A new shared file with a second handle: what one inserts the other
    // finds, deletes and locks.
    Program p;
    p.byte(1 | 2 | 4);
    isam_run(p, kInsertRun, 25, false, 1, "AB", 1, 60);
    isam_insert(p, 2, "X", 5, 10, 1, kInsertUnique);
    isam_step(p, kWalk | kOtherHandle, 1, 1);
    isam_find(p, 1, "AB010", 1, 2);
    p.byte(kLock).byte(0).byte(0);
    isam_delete(p, 1, "AB010", 1, kDelete | kOtherHandle);
    isam_run(p, kDeleteRun | kOtherHandle, 10, false, 1, "AB", 1, 0);
    isam_step(p, kFirst, 1, 2);
    p.byte(kLock).byte(0).byte(2);
    p.byte(kReopen | kOtherHandle);
    isam_step(p, kWalk | kOtherHandle, 2, 1);
    write_file(dir / "new-shared-two-handles", p.bytes);
  }
  {
    // A new shared file with a second handle that changes a leaf under the
    // first one's cursor: it inserts in front of the first one's entry of
    // the lock table, which the first then deletes as the entry under its
    // cursor; and in front of where an entry the first deleted stood, from
    // which the first then steps back.
    Program p;
    p.byte(1 | 2 | 4);
    isam_insert(p, kIdxLockIndex, "", 1, 0, 0);
    isam_insert(p, 1, "", 0, 0, 0, kInsert | kOtherHandle);
    isam_index(p.byte(kDeleteCurrent), kIdxLockIndex);
    for (const char* k : {"C", "E", "G"}) isam_insert(p, 3, k, 1, 0, 0);
    isam_delete(p, 3, "E", 1);
    for (const char* k : {"A", "B", "D"}) isam_insert(p, 3, k, 1, 0, 0, kInsert | kOtherHandle);
    isam_step(p, kPrev, 3, 0);
    isam_step(p, kWalk, 3, 0);
    write_file(dir / "new-shared-change-beside-a-cursor", p.bytes);
  }
  const Bytes split = index_after_splits(scratch);
  for (int shared = 0; shared < 2; ++shared) {
    // A file after its first splits, changed in either mode.
    Program p;
    p.byte(shared).image(split);
    isam_delete(p, 1, "K000", 0);
    isam_insert(p, 1, "K0005", 3, 250, 4);
    isam_step(p, kWalk, 1, 2);
    isam_step(p, kWalk, 2, 0);
    isam_run(p, kInsertRun, 20, false, 2, "K02", 0, 100);
    isam_find(p, 2, "K0", 0, 3);
    isam_step(p, kNext, 2, 3);
    write_file(dir / (shared ? "split-shared" : "split-exclusive"), p.bytes);
  }
  const Bytes cut = index_with_a_cut_split(scratch);
  for (int shared = 0; shared < 2; ++shared) {
    // Entries after the last key split the leaf the root does not name.
    Program p;
    p.byte(shared).image(cut);
    isam_run(p, kInsertRun, 40, false, 1, "K2", 1, 100);
    isam_find(p, 1, "K119", 119, 2);
    isam_step(p, kNext, 1, 2);
    isam_delete(p, 1, "K2005", 1);
    isam_step(p, kWalk, 1, 1);
    write_file(dir / (shared ? "cut-split-shared" : "cut-split-exclusive"), p.bytes);
  }
  {
    Program p;
    p.byte(0).image(new_index(scratch));
    isam_insert(p, 1, "A", 1, 5, 1);
    isam_step(p, kWalk, 1, 1);
    write_file(dir / "empty-file", p.bytes);
  }
  {
    // Deleting the current entry of an empty index after a step before its
    // start and an insertion in front: the cursor must not stand on the
    // new entry of the other index.
    Program p;
    p.byte(2);
    isam_insert(p, 3, "", -7925, 10, 0);
    isam_step(p, kWalk, 2, 1);
    isam_insert(p, 1, "\"", 768, 10, 0);
    p.byte(kDeleteCurrent).byte(1);
    write_file(dir / "delete-current-of-an-empty-index", p.bytes);
  }
}

// ---- the table layer's input (fuzz/tables/tables_fuzz.cpp) ------------------

enum TableOp {
  kAppend = 0, kRecordDelete = 2, kGoto = 3, kLocate = 4, kGet = 6, kIndexNext = 7, kCount = 8,
  kIndexWalk = 9, kClose = 10, kReuse = 11, kReuseShared = 11 + 12 * 10,  // 131: bit 7 set
};

struct Field {
  int type;   // 0 text, 3 number, 5 date, 7 no value (the harness's type table)
  int width;
  int index;  // 0 none, 1 duplicates, 2 unique
};

Program& table_layout(Program& p, const std::vector<Field>& fields) {
  p.byte(static_cast<int>(fields.size()) - 1);
  for (const Field& f : fields) p.byte(f.type).byte(f.width).byte(f.index);
  return p;
}

Program& table_text(Program& p, const std::string& s) { return p.byte(static_cast<int>(s.size())).raw(s); }
Program& table_date(Program& p, const std::string& ddmmyyyy) {
  for (char c : ddmmyyyy) p.byte(c - '0');
  return p;
}
Program& table_number(Program& p, int small) { return p.byte(100 + small); }  // 100 + n gives n, -87..99

void tables_corpus(const fs::path& dir, const std::string& scratch) {
  const std::vector<Field> mixed = {{0, 15, 1}, {3, 0, 2}, {5, 0, 0}};
  {
    Program p;
    p.byte(2);
    table_layout(p, mixed);
    const char* words[] = {"CASA", "PERRO", "CASA", "ARBOL", "LUZ", "ZORRO"};
    for (int i = 0; i < 6; ++i) {
      p.byte(kAppend).byte(0);
      table_text(p, words[i]);
      table_number(p, i * 3 - 4);
      table_date(p, "01022003");
    }
    p.byte(kAppend).byte(0);  // a unique number met again: refused and taken back
    table_text(p, "OTRA");
    table_number(p, -4);
    table_date(p, "31121999");
    p.byte(kRecordDelete).byte(2);
    p.byte(kRecordDelete).byte(2);  // deleted already
    p.byte(kLocate).byte(0).byte(3);
    table_text(p, "CASA");
    p.byte(kLocate).byte(1).byte(1);
    table_number(p, 5);
    p.byte(kLocate).byte(2).byte(7);
    table_date(p, "01022003");
    p.byte(kGet).byte(0);
    p.byte(kIndexNext).byte(0);
    p.byte(kIndexWalk).byte(1);
    p.byte(kGoto).byte(2);
    p.byte(kGet).byte(1);
    p.byte(kCount);
    p.byte(kReuseShared);
    p.byte(kAppend).byte(0);  // into the freed slot
    table_text(p, "NUEVA");
    table_number(p, 50);
    table_date(p, "15081990");
    p.byte(kIndexWalk).byte(0);
    write_file(dir / "new-exclusive-mixed", p.bytes);
  }
  {
    Program p;
    p.byte(3);
    table_layout(p, {{0, 20, 2}, {0, 5, 1}});
    for (int i = 0; i < 8; ++i) {
      p.byte(kAppend).byte(0);
      table_text(p, std::string(1, static_cast<char>('H' - i)) + "ORD");
      table_text(p, i % 2 ? "A" : "B");
    }
    p.byte(kRecordDelete).byte(3).byte(kRecordDelete).byte(5);
    p.byte(kLocate).byte(1).byte(4);
    table_text(p, "A");
    p.byte(kLocate).byte(0).byte(6);
    table_text(p, "CORD");
    p.byte(kClose);
    p.byte(kIndexWalk).byte(1);
    write_file(dir / "new-shared-texts", p.bytes);
  }
  {
    // Files the table layer wrote: the dictionary's layout, a few entries,
    // one of them deleted.
    static FieldDesc field{};
    static TableDesc table{};
    field.type = 'L';
    field.width = 36;
    field.index_kind = 'S';
    field.table = &table;
    table_list = &table;
    field_list = &field;
    Byte name[80];
    name[0] = static_cast<Byte>(scratch.size());
    std::memcpy(name + 1, scratch.data(), scratch.size());
    std::remove((scratch + ".dtc").c_str());
    std::remove((scratch + ".idx").c_str());
    table_use(&table, name);
    const char* entries[] = {"ECASA           CASA", "IPERRU          PERRO", "EARBOL          ARBOLE",
                             "ILLUZ           LUZ"};
    for (const char* e : entries) {
      Byte value[64];
      value[0] = static_cast<Byte>(std::strlen(e));
      std::memcpy(value + 1, e, value[0]);
      record_append(&table, {FieldValue(static_cast<ConstCountedString>(value))});
    }
    record_delete(&table, 2);
    table_close(&table);
    table_list = nullptr;
    field_list = nullptr;
    const Bytes data = read_file(scratch + ".dtc");
    const Bytes index = read_file(scratch + ".idx");
    std::remove((scratch + ".dtc").c_str());
    std::remove((scratch + ".idx").c_str());
    for (int shared = 0; shared < 2; ++shared) {
      Program p;
      p.byte(shared);
      table_layout(p, {{0, 36, 1}});
      p.image(data).image(index);
      p.byte(kIndexWalk).byte(0);
      p.byte(kLocate).byte(0).byte(5);
      table_text(p, "I");
      p.byte(kAppend).byte(0);
      table_text(p, "EZORRO          RAPOSU");
      p.byte(kRecordDelete).byte(1);
      p.byte(kLocate).byte(0).byte(4);
      table_text(p, "ECASA");
      write_file(dir / (shared ? "dictionary-files-shared" : "dictionary-files"), p.bytes);
    }
  }
}

// ---- the archive reader's input (fuzz/archive/archive_fuzz.cpp) --------------

void archive_corpus(const fs::path& dir) {
  const std::vector<EntryValue> values = {"EAGUA           AUGA", "ECASA           CASA",
                                          "IAUGA           AGUA", "ICASA           CASA",
                                          "ILLUZ           LUZ  "};
  Bytes archive;
  if (!archive_encode(values, archive)) fail("the encoder refuses the values");
  for (int mode = 0; mode < 2; ++mode) {
    Bytes input = {static_cast<std::uint8_t>(mode)};
    input.insert(input.end(), archive.begin(), archive.end());
    write_file(dir / (mode == 0 ? "archive" : "archive-header-check-put-right"), input);
  }
  Bytes payload = {2};
  for (const EntryValue& v : values) {
    payload.push_back(static_cast<std::uint8_t>(v.size()));
    payload.insert(payload.end(), v.begin(), v.end());
  }
  write_file(dir / "payload", payload);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus CORPUS-DIRECTORY\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string scratch = "/tmp/make-corpus-" + std::to_string(getpid());
  isam_corpus(dir / "isam_open_walk_fuzz", scratch + ".idx");
  tables_corpus(dir / "tables_fuzz", scratch);
  archive_corpus(dir / "archive_fuzz");
  return 0;
}
