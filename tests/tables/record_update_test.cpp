// Appending and deleting: the free-record chain to the byte, the stored
// form of values, the errors of append and delete, damaged data files and
// a full disk.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "table_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLength = 1 + 6;  // one text field of width 5

// A table "T" of one indexed text field of width 5 holding the given
// values as records 1, 2, ...
TableDesc* text_table(Schema& schema, const std::vector<std::string>& values, char index_kind = 'S') {
  TableDesc* t = schema.table({{'L', 5, index_kind}});
  table_use(t, Text("T"));
  for (const std::string& v : values) record_append(t, {Text(v)});
  return t;
}

std::vector<Byte> slot(const std::vector<Byte>& file, int n) {
  return std::vector<Byte>(file.begin() + n * kLength, file.begin() + (n + 1) * kLength);
}

std::vector<Byte> free_slot_prefix(int next) {
  std::vector<Byte> b{0xFF};
  for (Byte x : le32(next)) b.push_back(x);
  return b;
}

TEST(FreeChain, DeletedSlotsAreReusedLastFreedFirst) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = text_table(schema, {"a", "b", "c", "d", "e", "f"});
  record_delete(t, 3);
  record_delete(t, 5);
  std::vector<Byte> file = file_bytes("T.dtc");
  ASSERT_EQ(file.size(), 7u * kLength);
  EXPECT_EQ(std::vector<Byte>(file.begin(), file.begin() + 4), le32(5));
  // A freed slot holds 0xFF and the previous head; its other bytes stay.
  std::vector<Byte> s5 = slot(file, 5), s3 = slot(file, 3);
  EXPECT_EQ(std::vector<Byte>(s5.begin(), s5.begin() + 5), free_slot_prefix(3));
  EXPECT_EQ(std::vector<Byte>(s3.begin(), s3.begin() + 5), free_slot_prefix(0));
  EXPECT_EQ(s5[6], 1);  // the old text length is still there
  record_append(t, {Text("x")});
  EXPECT_EQ(t->current_record, 5);
  record_append(t, {Text("y")});
  EXPECT_EQ(t->current_record, 3);
  EXPECT_EQ(get_le32(file_bytes("T.dtc").data()), 0);
  record_append(t, {Text("z")});
  EXPECT_EQ(t->current_record, 7);
  EXPECT_EQ(file_bytes("T.dtc").size(), 8u * kLength);
  EXPECT_EQ(records_in_order(schema.field(t, 0)),
            (std::vector<std::string>{"a", "b", "y", "d", "x", "f", "z"}));
  EXPECT_EQ(walk_index(schema.field(t, 0)), (std::vector<std::int32_t>{1, 2, 4, 6, 5, 3, 7}));
  table_close(t);
  expect_index_clean("T.idx");
}

// The whole data file, byte by byte, of a table with one text field of
// width 5 (record length 7) through deletes and appends.
TEST(FreeChain, DataFileBytesThroughDeletesAndAppends) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = text_table(schema, {"ab", "c", "def", "g", "hijkl"});
  const std::vector<Byte> header0{0, 0, 0, 0, 0, 0, 0};
  const std::vector<Byte> r1{0x00, 'a', 'b', 0, 0, 0, 2};
  const std::vector<Byte> r2{0x00, 'c', 0, 0, 0, 0, 1};
  const std::vector<Byte> r3{0x00, 'd', 'e', 'f', 0, 0, 3};
  const std::vector<Byte> r4{0x00, 'g', 0, 0, 0, 0, 1};
  const std::vector<Byte> r5{0x00, 'h', 'i', 'j', 'k', 'l', 5};
  auto file = [](std::initializer_list<std::vector<Byte>> slots) {
    std::vector<Byte> out;
    for (const auto& s : slots) out.insert(out.end(), s.begin(), s.end());
    return out;
  };
  EXPECT_EQ(file_bytes("T.dtc"), file({header0, r1, r2, r3, r4, r5}));

  // Delete 3, then 5: each freed slot gets 0xFF and the previous head in
  // bytes 1-4 and keeps the rest; the header names the last one freed.
  record_delete(t, 3);
  record_delete(t, 5);
  const std::vector<Byte> header5{5, 0, 0, 0, 0, 0, 0};
  const std::vector<Byte> free3{0xFF, 0, 0, 0, 0, 0, 3};
  const std::vector<Byte> free5{0xFF, 3, 0, 0, 0, 'l', 5};
  EXPECT_EQ(file_bytes("T.dtc"), file({header5, r1, r2, free3, r4, free5}));

  // Appending takes 5, then 3, then a new slot at the end.
  record_append(t, {Text("x")});
  EXPECT_EQ(t->current_record, 5);
  const std::vector<Byte> header3{3, 0, 0, 0, 0, 0, 0};
  const std::vector<Byte> x{0x00, 'x', 0, 0, 0, 0, 1};
  EXPECT_EQ(file_bytes("T.dtc"), file({header3, r1, r2, free3, r4, x}));
  record_append(t, {Text("yz")});
  EXPECT_EQ(t->current_record, 3);
  const std::vector<Byte> yz{0x00, 'y', 'z', 0, 0, 0, 2};
  EXPECT_EQ(file_bytes("T.dtc"), file({header0, r1, r2, yz, r4, x}));
  record_append(t, {Text("w")});
  EXPECT_EQ(t->current_record, 6);
  const std::vector<Byte> w{0x00, 'w', 0, 0, 0, 0, 1};
  EXPECT_EQ(file_bytes("T.dtc"), file({header0, r1, r2, yz, r4, x, w}));
  EXPECT_EQ(walk_index(schema.field(t, 0)), (std::vector<std::int32_t>{1, 2, 4, 6, 5, 3}));
}

TEST(RecordAppend, APartialSlotAtTheEndIsWrittenOver) {
  ScratchDir dir;
  {
    Schema schema;
    text_table(schema, {"a", "b", "c", "d"});
  }
  // An append cut short left 3 bytes of a fifth slot: no record, and the
  // next append takes its place.
  std::vector<Byte> file = file_bytes("T.dtc");
  file.insert(file.end(), 3, 0x55);
  write_file("T.dtc", file);
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("T"));
  EXPECT_EQ(record_count(t), 4);
  record_append(t, {Text("new")});
  EXPECT_EQ(t->current_record, 5);
  file.resize(5 * kLength);
  const std::vector<Byte> added{0x00, 'n', 'e', 'w', 0, 0, 3};
  file.insert(file.end(), added.begin(), added.end());
  EXPECT_EQ(file_bytes("T.dtc"), file);
  EXPECT_EQ(walk_index(schema.field(t, 0)), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

TEST(RecordAppend, StoredFormOfEveryFieldType) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 4, 'N'}, {'N', 0, 'N'}, {'F', 0, 'N'}, {'Z', 3, 'N'}, {'L', 3, 'N'}});
  table_use(t, Text("T"));
  // Longer texts are cut to the width; the odd type takes no value.
  record_append(t, {Text("abcdefg"), 2.5, Text("31121999"), Text("")});
  EXPECT_EQ(t->current_record, 1);
  std::vector<Byte> file = file_bytes("T.dtc");
  ASSERT_EQ(t->record_length, 1 + 5 + 8 + 8 + 4);
  std::vector<Byte> rec(file.begin() + t->record_length, file.end());
  std::vector<Byte> expected{0x00, 'a', 'b', 'c', 'd', 4, 0, 0, 0, 0, 0, 0, 0x04, 0x40,
                             '1', '9', '9', '9', '1', '2', '3', '1', 0, 0, 0, 0};
  EXPECT_EQ(rec, expected);
  EXPECT_EQ(str(field_get_string(schema.field(t, 0))), "abcd");
  EXPECT_EQ(field_get_number(schema.field(t, 1)), 2.5);
  EXPECT_EQ(str(field_get_date(schema.field(t, 2))), "31121999");
  EXPECT_EQ(str(field_get_string(schema.field(t, 4))), "");
}

TEST(RecordAppend, ValuesThatDoNotFitTheFieldsAreRefusedBeforeWriting) {
  ScratchDir dir;
  {
    Schema schema;
    text_table(schema, {"a"});
  }
  std::vector<Byte> before = file_bytes("T.dtc");
  struct {
    const char* what;
    std::function<void(TableDesc*)> append;
  } cases[] = {
      {"missing value", [](TableDesc* t) { record_append(t, {}); }},
      {"number for text", [](TableDesc* t) { record_append(t, {1.5}); }},
      {"extra value", [](TableDesc* t) { record_append(t, {Text("b"), Text("c")}); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_code_of([&] {
                Schema schema;
                TableDesc* t = schema.table({{'L', 5, 'S'}});
                table_use(t, Text("T"));
                c.append(t);
              }),
              31)
        << c.what;
    EXPECT_EQ(file_bytes("T.dtc"), before) << c.what;
  }
}

TEST(RecordAppend, DuplicateUniqueKeyIsError18AndLeavesNoHalfRecord) {
  ScratchDir dir;
  {
    Schema schema;
    text_table(schema, {"a", "b"}, 'U');
  }
  EXPECT_EQ(exit_code_of([] {
              Schema schema;
              TableDesc* t = schema.table({{'L', 5, 'U'}});
              table_use(t, Text("T"));
              record_append(t, {Text("a")});
            }),
            18);
  // The slot written for it went on the free chain; the index is as it was.
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'U'}});
  table_use(t, Text("T"));
  EXPECT_EQ(records_in_order(schema.field(t, 0)), (std::vector<std::string>{"a", "b", "-"}));
  EXPECT_EQ(get_le32(file_bytes("T.dtc").data()), 3);
  EXPECT_EQ(walk_index(schema.field(t, 0)), (std::vector<std::int32_t>{1, 2}));
  record_append(t, {Text("c")});
  EXPECT_EQ(t->current_record, 3);
  table_close(t);
  expect_index_clean("T.idx");
}

TEST(RecordAppend, AnIndexedFieldOfAnotherTypeStandsUnderTheEmptyKey) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}, {'Q', 4, 'S'}});
  table_use(t, Text("T"));
  for (const char* v : {"a", "b", "c"}) record_append(t, {Text(v)});
  record_delete(t, 2);
  FieldDesc* other = schema.field(t, 1);
  EXPECT_EQ(walk_index(other), (std::vector<std::int32_t>{1, 3}));
  record_locate_string(other, Text(""), locate_eq);
  EXPECT_EQ(table_status, kTableFound);
  EXPECT_EQ(t->current_record, 1);
  table_close(t);
  expect_index_clean("T.idx");
}

TEST(RecordDelete, Errors) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = text_table(schema, {"a", "b", "c"});
    record_delete(t, 2);
  }
  struct {
    double n;
    int code;
  } cases[] = {{0, 22}, {-1, 22}, {0.5, 22}, {4, 22}, {3.5, 22}, {1e12, 22}, {2, 21}, {2.7, 21}, {3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(exit_code_of([&] {
                Schema schema;
                TableDesc* t = schema.table({{'L', 5, 'S'}});
                table_use(t, Text("T"));
                record_delete(t, c.n);
              }),
              c.code)
        << c.n;
  }
}

TEST(RecordDelete, KeepsTheCurrentRecordAndRemovesTheKey) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = text_table(schema, {"a", "b", "c"});
  record_goto(t, 1);
  record_delete(t, 2);
  EXPECT_EQ(t->current_record, 1);
  EXPECT_EQ(walk_index(schema.field(t, 0)), (std::vector<std::int32_t>{1, 3}));
  record_goto(t, 2);
  EXPECT_EQ(table_status, kTableDeleted);
  EXPECT_EQ(t->current_record, 2);
}

// Damaged data files: each is refused with its error number and nothing of
// the file changes.
struct DamageCase {
  const char* what;
  std::vector<std::pair<long, std::vector<Byte>>> patches;  // over records a b c d (slots 1..4)
  int extra_bytes;                                           // appended to the file
  std::function<void(TableDesc*, FieldDesc*)> operation;
  int code;
  long cut_to = -1;  // the file is cut to this many bytes (after the patches)
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedDataFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedDataFile, IsRefusedWithoutAWrite) {
  ScratchDir dir;
  const DamageCase& c = GetParam();
  {
    Schema schema;
    text_table(schema, {"a", "b", "c", "d"});
  }
  for (const auto& [offset, bytes] : c.patches) patch_file("T.dtc", offset, bytes);
  if (c.extra_bytes > 0) {
    std::vector<Byte> file = file_bytes("T.dtc");
    file.insert(file.end(), c.extra_bytes, 0x55);
    write_file("T.dtc", file);
  }
  if (c.cut_to >= 0) fs::resize_file("T.dtc", static_cast<std::uintmax_t>(c.cut_to));
  std::vector<Byte> before = file_bytes("T.dtc");
  std::vector<Byte> index_before = file_bytes("T.idx");
  EXPECT_EQ(exit_code_of([&] {
              Schema schema;
              TableDesc* t = schema.table({{'L', 5, 'S'}});
              table_use(t, Text("T"));
              c.operation(t, schema.field(t, 0));
            }),
            c.code);
  EXPECT_EQ(file_bytes("T.dtc"), before);
  EXPECT_EQ(file_bytes("T.idx"), index_before);
}

void append_one(TableDesc* t, FieldDesc*) { record_append(t, {Text("new")}); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDataFile,
    ::testing::Values(
        DamageCase{"head_past_the_end", {{0, le32(9)}}, 0, append_one, 30},
        DamageCase{"head_negative", {{0, le32(-2)}}, 0, append_one, 30},
        DamageCase{"head_at_live_record", {{0, le32(2)}}, 0, append_one, 30},
        DamageCase{"head_at_partial_slot", {{0, le32(5)}}, 3, append_one, 30},
        DamageCase{"header_slot_cut_short", {}, 0, append_one, 30, kLength - 2},
        DamageCase{"text_length_above_width",
                   {{kLength + 6, {9}}},
                   0,
                   [](TableDesc* t, FieldDesc* f) {
                     record_goto(t, 1);
                     field_get_string(f);
                   },
                   30},
        DamageCase{"text_length_above_width_in_a_scan",
                   {{kLength + 6, {200}}},
                   0,
                   [](TableDesc*, FieldDesc* f) { record_locate_string(f, Text("zz"), locate_ne); },
                   30}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DamagedDataFile, LoopingChainIsCaughtWhenItComesBackToALiveRecord) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = text_table(schema, {"a", "b", "c"});
    record_delete(t, 2);
  }
  patch_file("T.dtc", 2 * kLength + 1, le32(2));  // slot 2 links to itself
  EXPECT_EQ(exit_code_of([] {
              Schema schema;
              TableDesc* t = schema.table({{'L', 5, 'S'}});
              table_use(t, Text("T"));
              record_append(t, {Text("x")});  // takes slot 2
              record_append(t, {Text("y")});  // slot 2 again: refused
            }),
            30);
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("T"));
  EXPECT_EQ(records_in_order(schema.field(t, 0)), (std::vector<std::string>{"a", "x", "c"}));
  EXPECT_EQ(walk_index(schema.field(t, 0)), (std::vector<std::int32_t>{1, 3, 2}));
  table_close(t);
  expect_index_clean("T.idx");
}

// Value i of the full-disk tables, cut to the field's width: long texts
// make the index split early.
std::string value(int i, int width) {
  return ("w" + std::to_string(100000 + i) + std::string(40, 'x')).substr(0, width);
}

// Appends records in a child whose files may not grow beyond limit bytes,
// until an append fails; returns the exit code.
int append_until_full(std::int64_t limit, int width) {
  return exit_code_of([=] {
    ::signal(SIGXFSZ, SIG_IGN);
    Schema schema;
    TableDesc* t = schema.table({{'L', width, 'S'}});
    table_use(t, Text("T"));
    rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &r);
    for (int i = static_cast<int>(record_count(t)); i < 100000; ++i) record_append(t, {Text(value(i, width))});
  });
}

// Every record is readable and its key is in the index exactly once.
void expect_table_intact(int width, std::size_t at_least) {
  Schema schema;
  TableDesc* t = schema.table({{'L', width, 'S'}});
  table_use(t, Text("T"));
  EXPECT_EQ(fs::file_size("T.dtc") % t->record_length, 0u);
  std::vector<std::string> records = records_in_order(schema.field(t, 0));
  std::vector<std::int32_t> walk = walk_index(schema.field(t, 0));
  std::size_t live = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i] == "-") continue;
    ++live;
    EXPECT_EQ(records[i], value(static_cast<int>(i), width));
  }
  EXPECT_GE(live, at_least);
  EXPECT_EQ(walk.size(), live);
  for (std::size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(walk[i], static_cast<std::int32_t>(i + 1));
  table_close(t);
  expect_index_clean("T.idx");
}

TEST(FullDisk, AnAppendWhoseSlotCannotBeWrittenIsError31AndLeavesNoPartialSlot) {
  ScratchDir dir;
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 5, 'S'}});
    table_use(t, Text("T"));
    for (int i = 0; i < 3; ++i) record_append(t, {Text(value(i, 5))});
  }
  // The data file may grow by 3 bytes only: the next slot is cut short.
  EXPECT_EQ(append_until_full(static_cast<std::int64_t>(fs::file_size("T.dtc")) + 3, 5), 31);
  EXPECT_EQ(fs::file_size("T.dtc"), 4u * kLength);
  expect_table_intact(5, 3);
}

TEST(FullDisk, AnAppendWhoseKeyCannotBeInsertedIsError31AndIsTakenBack) {
  ScratchDir dir;
  {
    Schema schema;
    table_use(schema.table({{'L', 40, 'S'}}), Text("T"));
  }
  // The index may not grow past its size at creation: the first node split
  // cannot get its spare blocks.  The data file stays far below that size.
  EXPECT_EQ(append_until_full(static_cast<std::int64_t>(fs::file_size("T.idx")), 40), 31);
  expect_table_intact(40, 10);
  Schema schema;
  TableDesc* t = schema.table({{'L', 40, 'S'}});
  table_use(t, Text("T"));
  // The failed record's slot is on the free chain, and is taken next.
  std::int32_t head = get_le32(file_bytes("T.dtc").data());
  EXPECT_EQ(head, record_count(t));
  record_append(t, {Text("again")});
  EXPECT_EQ(t->current_record, head);
}

}  // namespace

// Many records appended at once give the files that appending them one by
// one gives: the free slots taken first, then batches at the end, every key
// in the index under its record number.
TEST(RecordAppendTexts, GivesTheFilesOfAppendingOneByOne) {
  ScratchDir dir;
  Schema schema;
  std::vector<std::string> values;
  for (int i = 0; i < 9000; ++i) values.push_back(std::to_string((i * 7919) % 10007));
  std::vector<Text> texts(values.begin(), values.end());
  std::vector<ConstCountedString> counted;
  for (const Text& t : texts) counted.push_back(t.cs());

  TableDesc* one = schema.table({{'L', 5, 'S'}});
  TableDesc* many = schema.table({{'L', 5, 'S'}});
  table_use(one, Text("ONE"));
  table_use(many, Text("MANY"));
  for (TableDesc* t : {one, many}) {
    for (const char* v : {"a", "b", "c", "d"}) record_append(t, {Text(v)});
    record_delete(t, 2);
    record_delete(t, 4);
  }
  for (const Text& t : texts) record_append(one, {t});
  record_append_texts(many, counted.data(), counted.size());
  EXPECT_EQ(many->current_record, one->current_record);
  EXPECT_EQ(walk_index(schema.field(many, 0)), walk_index(schema.field(one, 0)));
  table_close(one);
  table_close(many);
  EXPECT_EQ(file_bytes("MANY.dtc"), file_bytes("ONE.dtc"));
  EXPECT_EQ(file_bytes("MANY.idx"), file_bytes("ONE.idx"));
  expect_index_clean("MANY.idx");
}

// Texts in key order, as an import gives them, into a new table and into
// one with entries of its own between them, written through or (a working
// table) at the close: both files are those of appending one by one, over
// leaf splits, splits of the upper levels and new roots.
TEST(RecordAppendTexts, InKeyOrderGivesTheFilesOfAppendingOneByOne) {
  struct Case {
    const char* name;
    int before;  // entries there first, every fourth value
    int added;   // values 0 .. added - 1 but those there
    bool at_close;
  };
  const Case cases[] = {{"one", 0, 1, false},           {"a leaf and its split", 0, 60, false},
                        {"three levels", 0, 20000, false}, {"between entries there", 800, 6000, false},
                        {"one, at the close", 0, 1, true}, {"three levels, at the close", 0, 20000, true},
                        {"between entries there, at the close", 800, 6000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Schema schema;
    auto value = [](int i) {
      char v[16];
      std::snprintf(v, sizeof v, "W%05d", i);
      return std::string(v);
    };
    std::vector<Text> texts;
    for (int i = 0; i < c.added; ++i)
      if (i % 4 != 0 || i / 4 >= c.before) texts.emplace_back(value(i));
    std::vector<ConstCountedString> counted;
    for (const Text& t : texts) counted.push_back(t.cs());
    TableDesc* one = schema.table({{'L', 6, 'S'}});
    TableDesc* many = schema.table({{'L', 6, 'S'}});
    table_use(one, Text("ONE"));
    table_use(many, Text("MANY"));
    for (TableDesc* t : {one, many}) {
      for (int i = 0; i < c.before; ++i) record_append(t, {Text(value(4 * i))});
      if (c.at_close) {
        ASSERT_EQ(idx_defer_writes(&t->index_handle), kIdxOk);
      }
    }
    for (const Text& t : texts) record_append(one, {t});
    record_append_texts(many, counted.data(), counted.size());
    table_close(one);
    table_close(many);
    EXPECT_EQ(file_bytes("MANY.dtc"), file_bytes("ONE.dtc"));
    EXPECT_EQ(file_bytes("MANY.idx"), file_bytes("ONE.idx"));
    expect_index_clean("MANY.idx");
  }
}
