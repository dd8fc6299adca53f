// Moving the current record, reading fields, walking an index, and the key
// texts of stored values.
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "table_fixture.h"

namespace {

// Leaves three live records, whose key order is a (2), b (3), c (1), and a deleted record 4, which
// is still counted as a slot. The record number order differs from the key order on purpose: a
// walk by number cannot pass for a walk by index.
TableDesc* letters(Schema& schema, FieldDesc** field) {
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("T"));
  for (const char* v : {"c", "a", "b", "d"}) record_append(t, {Text(v)});
  record_delete(t, 4);
  *field = schema.field(t, 0);
  return t;
}

TEST(RecordGoto, StatusAndCurrentRecordByNumber) {
  ScratchDir dir;
  Schema schema;
  FieldDesc* f;
  TableDesc* t = letters(schema, &f);
  struct {
    double n;
    int status;
    int current;
  } cases[] = {{1, 0, 1},  {3, 0, 3},  {3.9, 0, 3}, {4, 2, 4},         {5, 1, 0},  {4.5, 1, 0},
               {0, 1, 0},  {-3, 1, 0}, {0.7, 1, 0}, {NAN, 1, 0},       {1e12, 1, 0}, {-1e12, 1, 0}};
  for (const auto& c : cases) {
    t->current_record = 2;
    record_goto(t, c.n);
    EXPECT_EQ(table_status, c.status) << c.n;
    EXPECT_EQ(record_number(t), c.current) << c.n;
  }
}

// The table is closed first, so is_open staying 0 shows that the answer came without opening the
// files.
TEST(RecordGoto, NonPositiveNumbersTouchNoFile) {
  ScratchDir dir;
  Schema schema;
  FieldDesc* f;
  TableDesc* t = letters(schema, &f);
  table_close(t);
  record_goto(t, 0);
  EXPECT_EQ(t->is_open, 0);
  record_goto(t, -3);
  EXPECT_EQ(t->is_open, 0);
  EXPECT_EQ(table_status, kTableNone);
}

TEST(FieldGet, ErrorsOfTheCurrentRecord) {
  ScratchDir dir;
  {
    Schema schema;
    FieldDesc* f;
    letters(schema, &f);
  }
  struct {
    const char* what;
    std::int32_t current;
    bool next_record;
    int code;
  } cases[] = {{"no current record", 0, false, 20}, {"beyond the count", 5, false, 20},
               {"negative", -1, false, 20},         {"deleted", 4, false, 21},
               {"next of deleted", 4, true, 21},    {"next of none", 0, true, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(exit_code_of([&] {
                Schema schema;
                TableDesc* t = schema.table({{'L', 5, 'S'}});
                table_use(t, Text("T"));
                // Set directly, because record_goto would turn 5 and -1 into 0 and these cases
                // would no longer be told apart.
                t->current_record = c.current;
                if (c.next_record)
                  index_next_record(schema.field(t, 0));
                else
                  field_get_string(schema.field(t, 0));
              }),
              c.code)
        << c.what;
  }
}

TEST(FieldGet, ATextOfLengthZeroReadsEmptyWhateverFollows) {
  ScratchDir dir;
  {
    Schema schema;
    FieldDesc* f;
    letters(schema, &f);
  }
  // A slot here is 7 bytes: status, five text bytes, length. Record 1 starts at 7, so the patch
  // fills its text at 8 to 12 and puts 0 in the length byte at 13.
  patch_file("T.dtc", 7 + 1, {'j', 'u', 'n', 'k', '!', 0});
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'S'}});
  table_use(t, Text("T"));
  record_goto(t, 1);
  EXPECT_EQ(str(field_get_string(schema.field(t, 0))), "");
}

TEST(IndexNextRecord, WalksInKeyOrderAndEndsWithZero) {
  ScratchDir dir;
  Schema schema;
  FieldDesc* f;
  TableDesc* t = letters(schema, &f);
  record_goto(t, 2);  // "a"
  std::vector<double> order;
  // index_next_record steps from the current record and only returns a number, so the loop must go
  // to each record before asking for the next.
  for (double n = 2; n != 0; n = index_next_record(f)) {
    order.push_back(n);
    record_goto(t, n);
  }
  EXPECT_EQ(order, (std::vector<double>{2, 3, 1}));
  record_goto(t, index_next_record(f));
  EXPECT_EQ(table_status, kTableNone);
}

// A walk along one index of an exclusive table goes on from where it
// stands, even when the table changed between two steps: records added
// before and after it in the same leaf and in others (splits), records
// deleted, the table's other index searched. Every step must give what a
// model of the index gives.
TEST(IndexNextRecord, StepsRightAfterChangesBetweenSteps) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 30, 'S'}, {'L', 30, 'S'}});
  FieldDesc* f = schema.field(t, 0);
  FieldDesc* other = schema.field(t, 1);
  table_use(t, Text("T"));
  std::mt19937 random(7);
  // Equal keys are ordered by record number, as in the index, so the pair gives one definite
  // successor even for duplicates.
  std::map<std::pair<std::string, int>, bool> index;  // (key, record) of the live records
  int count = 0;
  auto add = [&] {
    std::string v = "k" + std::to_string(std::uniform_int_distribution<int>(0, 99999)(random));
    // Lengths run from 22 to 26, which varies the entry size. The dot sorts below the digits, so
    // padding keeps "k12" before "k123".
    v.resize(20 + v.size() % 7, '.');
    record_append(t, {Text(v), Text(v)});
    // An append reuses the slot freed last, so the record number is read back.
    int n = static_cast<int>(record_number(t));
    if (n > count) count = n;
    index[{v, n}] = true;
  };
  for (int i = 0; i < 600; ++i) add();
  record_goto(t, index.begin()->first.second);
  auto at = index.begin();
  int steps = 0;
  while (true) {
    for (int change = std::uniform_int_distribution<int>(0, 3)(random); change > 0; --change) {
      const int kind = std::uniform_int_distribution<int>(0, 2)(random);
      const double current = record_number(t);
      if (kind == 0) {
        add();
      } else if (kind == 1 && index.size() > 2) {
        auto victim = std::next(index.begin(), std::uniform_int_distribution<int>(0, static_cast<int>(index.size()) - 1)(random));
        // The record the walk stands on must stay: stepping from a deleted one ends the process
        // with 21, and erasing it would invalidate the iterator at.
        if (victim == at) continue;
        record_delete(t, victim->first.second);
        index.erase(victim);
      } else {
        record_locate_string(other, Text("k5"), locate_ge);
      }
      // Appends and searches move the current record, so the walk's place is put back before the
      // next change or step.
      record_goto(t, current);
    }
    // Taken after the changes, so that a record added or deleted right behind the current one
    // counts. Map iterators survive inserts and the erasing of other entries, so at is still
    // valid.
    auto expected = std::next(at);
    double next = index_next_record(f);
    ASSERT_EQ(next, expected == index.end() ? 0 : expected->first.second) << "step " << steps;
    if (next == 0) break;
    record_goto(t, next);
    at = expected;
    ++steps;
  }
  // Guards against a walk that agrees with the model but ends too early to have met many splits
  // and changes.
  EXPECT_GT(steps, 500);
}

TEST(IndexNextRecord, FieldWithoutIndexGivesTheNextNumberWithoutReading) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 5, 'N'}});
  table_use(t, Text("T"));
  record_append(t, {Text("a")});
  // Record 9 does not exist; with an indexed field this would end in error 20, but here the answer
  // is just 9 + 1.
  t->current_record = 9;
  EXPECT_EQ(index_next_record(schema.field(t, 0)), 10);
}

TEST(IndexNextRecord, ARecordMissingFromItsIndexIsError102) {
  ScratchDir dir;
  {
    Schema schema;
    FieldDesc* f;
    letters(schema, &f);
  }
  // Record 1 now holds a text the index does not know.
  patch_file("T.dtc", 7 + 1, {'z'});
  EXPECT_EQ(exit_code_of([] {
              Schema schema;
              TableDesc* t = schema.table({{'L', 5, 'S'}});
              table_use(t, Text("T"));
              record_goto(t, 1);
              index_next_record(schema.field(t, 0));
            }),
            102);
}

// Gives the bytes as unsigned numbers, so that they compare the same whether char is signed or not
// and a failure prints them readably.
std::vector<int> key_bytes(const char* key) {
  std::vector<int> out;
  for (const char* p = key; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// A positive key is a sign byte for the exponent, the exponent and the digits without trailing
// zeros: 100 is 1e2, hence 0x30, 0x32, '1'. With a negative exponent the first byte is 0x2F and
// the second counts down from it: 0.5 is 5e-1, hence 0x2F, 0x2E, '5'.
TEST(KeyFromField, NumberKeys) {
  struct {
    double v;
    // A negative number is 0x20 followed by the positive key with each byte taken from 0x5F: 2.5
    // has 0x30 0x30 0x32 0x35, so -2.5 has 0x2F 0x2F 0x2D 0x2A. This reverses the order. Zero,
    // 0x21, lies between the negatives and the positives, and NAN shares the key of INFINITY.
    std::vector<int> key;
  } cases[] = {
      {1, {0x30, 0x30, 0x31}},
      {2.5, {0x30, 0x30, 0x32, 0x35}},
      {10, {0x30, 0x31, 0x31}},
      {100, {0x30, 0x32, 0x31}},
      {0.5, {0x2F, 0x2E, 0x35}},
      {-2.5, {0x20, 0x2F, 0x2F, 0x2D, 0x2A}},
      {-0.5, {0x20, 0x30, 0x31, 0x2A}},
      {0, {0x21}},
      {-0.0, {0x21}},
      {123456789, {0x30, 0x38, '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
      {INFINITY, {'~'}},
      {-INFINITY, {' '}},
      {NAN, {'~'}},
  };
  FieldDesc f{};
  f.type = 'N';
  for (const auto& c : cases) {
    Byte stored[8];
    field_put_number(c.v, stored);
    char key[kKeyBufferSize];
    key_from_field(&f, stored, key);
    EXPECT_EQ(key_bytes(key), c.key) << c.v;
  }
}

// The values ascend and each key must be strictly greater than the one before, so two values
// sharing a key fail as well.
TEST(KeyFromField, NumberKeysSortAsTheNumbers) {
  const double values[] = {-1e50, -1000, -2.5, -1, -0.5, -0.001, 0, 1e-7, 0.5, 1, 2.5, 10, 99.5, 1e50};
  std::string previous;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    char key[kKeyBufferSize];
    key_from_number(values[i], key);
    if (i > 0) {
      EXPECT_LT(previous, std::string(key)) << values[i];
    }
    previous = key;
  }
}

TEST(KeyFromField, TextAndDateKeys) {
  FieldDesc text{};
  text.type = 'L';
  text.width = 36;
  Byte stored[256] = {};
  field_put_string(Text("abc"), stored, 37);
  char key[kKeyBufferSize];
  key_from_field(&text, stored, key);
  EXPECT_STREQ(key, "abc");

  // A text wider than the key is cut to 99 characters, so the key alone cannot tell apart long
  // texts that differ only further on.
  text.width = 120;
  field_put_string(Text(std::string(120, 'q')), stored, 121);
  key_from_field(&text, stored, key);
  EXPECT_EQ(std::strlen(key), 99u);

  // The key puts the year first, so that comparing bytes compares dates: 19991231 sorts before
  // 20000101.
  FieldDesc date{};
  date.type = 'F';
  field_put_date(Text("31121999"), stored);
  key_from_field(&date, stored, key);
  EXPECT_STREQ(key, "19991231");

  FieldDesc other{};
  other.type = 'Q';
  // An unknown field type must leave the buffer as it was; the earlier text shows that not even a
  // terminating NUL is written.
  std::strcpy(key, "kept");
  key_from_field(&other, stored, key);
  EXPECT_STREQ(key, "kept");
}

}  // namespace
