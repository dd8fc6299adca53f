// record_locate by operator against a small fixture with duplicate keys, on
// indexed and unindexed fields of each type.
#include <cmath>

#include "table_fixture.h"

namespace {

// Record order (7 is deleted):
//   n  word   plain  amount  day
//   1  D      D        4     01012000
//   2  B      B       -2     15061999
//   3  F      F        0.5   01012000
//   4  B      B       -2     31121999
//   5  D      D        4     02012000
//   6  H      H      100     01022001
//   7  (A)    (A)      1     01011990   deleted
// Key order of word: B2 B4 D1 D5 F3 H6; of amount: -2(2) -2(4) 0.5(3) 4(1)
// 4(5) 100(6); of day: 15061999(2) 31121999(4) 01012000(1,3) 02012000(5)
// 01022001(6).
class Locate : public ::testing::Test {
 protected:
  // Record 7 is appended and then deleted, so slot 7 stays in the file without counting as a
  // match. Scans that find nothing therefore end at 8, one past slot 7, and not at 7. The fields
  // word and plain get the same text in each row, so the tests can compare an indexed search with
  // a scan over equal data.
  void SetUp() override {
    t = schema.table({{'L', 10, 'S'}, {'L', 10, 'N'}, {'N', 0, 'S'}, {'F', 0, 'S'}});
    table_use(t, Text("T"));
    struct {
      const char* w;
      double a;
      const char* d;
    } rows[] = {{"D", 4, "01012000"},  {"B", -2, "15061999"}, {"F", 0.5, "01012000"}, {"B", -2, "31121999"},
                {"D", 4, "02012000"},  {"H", 100, "01022001"}, {"A", 1, "01011990"}};
    for (const auto& r : rows) record_append(t, {Text(r.w), Text(r.w), r.a, Text(r.d)});
    record_delete(t, 7);
    word = schema.field(t, 0);
    plain = schema.field(t, 1);
    amount = schema.field(t, 2);
    day = schema.field(t, 3);
  }
  ScratchDir dir;
  Schema schema;
  TableDesc* t;
  FieldDesc *word, *plain, *amount, *day;
};

// current is checked on a miss too, because its value tells how the search ended: the entry where
// an indexed equality search stopped, 0 when it ran off the index, or 8 when a scan passed the
// last slot.
struct Case {
  std::int16_t op;
  const char* value;
  int status;
  int current;
};

void check(TableDesc* t, const std::function<void(const char*, std::int16_t)>& locate, const std::vector<Case>& cases,
           const char* what) {
  for (const Case& c : cases) {
    // Record 5 and status 9 are marks set before each call. The operators 0, 8 and -1 expect
    // status 0 with record 5 kept, so an unknown operator resets the status but does not move the
    // table.
    t->current_record = 5;
    table_status = 9;
    locate(c.value, c.op);
    EXPECT_EQ(table_status, c.status) << what << " op " << c.op << " value " << c.value;
    EXPECT_EQ(t->current_record, c.current) << what << " op " << c.op << " value " << c.value;
  }
}

// With duplicates, locate_lt lands on the entry just before the value, while locate_le with an
// equal key lands on the first of the equals: "D" gives 4 (the second B) for lt and 1, not 5, for
// le. A missed locate_eq stays on the next higher key, so "C" leaves record 1. locate_ne goes in
// record order even here: "Q" gives 1, where key order would give 2.
TEST_F(Locate, IndexedText) {
  check(t, [&](const char* v, std::int16_t op) { record_locate_string(word, Text(v), op); },
        {
            {locate_eq, "D", 0, 1},  {locate_eq, "C", 1, 1},  {locate_eq, "Z", 1, 0},  {locate_eq, "", 1, 2},
            {locate_ge, "C", 0, 1},  {locate_ge, "A", 0, 2},  {locate_ge, "B", 0, 2},  {locate_ge, "Z", 1, 0},
            {locate_gt, "B", 0, 1},  {locate_gt, "D", 0, 3},  {locate_gt, "A", 0, 2},  {locate_gt, "H", 1, 0},
            {locate_lt, "D", 0, 4},  {locate_lt, "C", 0, 4},  {locate_lt, "Z", 0, 6},  {locate_lt, "B", 1, 0},
            {locate_le, "D", 0, 1},  {locate_le, "C", 0, 4},  {locate_le, "Z", 0, 6},  {locate_le, "A", 1, 0},
            {locate_ne, "D", 0, 2},  {locate_ne, "Q", 0, 1},
            {locate_near, "F", 0, 3}, {locate_near, "Q", 1, 8}, {locate_near, "HX", 0, 6},
            {0, "D", 0, 5},          {8, "D", 0, 5},          {-1, "D", 0, 5},
        },
        "word");
}

TEST_F(Locate, SearchTextLongerThanTheWidthIsCutForTheKeyOnly) {
  // The key "BBBBBBBBBB" lies between B and D; the stepping tests compare
  // the whole value.
  check(t, [&](const char* v, std::int16_t op) { record_locate_string(word, Text(v), op); },
        {{locate_ge, "BBBBBBBBBBBB", 0, 1}, {locate_gt, "BBBBBBBBBBBB", 0, 1}, {locate_lt, "BBBBBBBBBBBB", 0, 4}},
        "long");
}

// The first match in record order wins, so locate_lt "C" gives 2 here but 4 through the index of
// word. "A" stands only in deleted record 7; the scan passes it and ends at 8.
TEST_F(Locate, UnindexedTextScansInRecordOrder) {
  check(t, [&](const char* v, std::int16_t op) { record_locate_string(plain, Text(v), op); },
        {
            {locate_eq, "B", 0, 2},  {locate_eq, "A", 1, 8},  {locate_lt, "C", 0, 2},  {locate_le, "B", 0, 2},
            {locate_gt, "E", 0, 3},  {locate_ge, "H", 0, 6},  {locate_ne, "D", 0, 2},  {locate_near, "", 0, 1},
        },
        "plain");
}

// A missed equality search for 3 stops at record 1, whose 4 is the next higher amount. locate_near
// accepts 100 for 95; for 1.05 the closest amount is the 1 of deleted record 7, so that search
// ends at 8.
TEST_F(Locate, IndexedNumber) {
  check(t, [&](const char* v, std::int16_t op) { record_locate_number(amount, std::atof(v), op); },
        {
            {locate_eq, "4", 0, 1},     {locate_eq, "-2", 0, 2},  {locate_eq, "3", 1, 1},  {locate_ge, "0", 0, 3},
            {locate_ge, "-100", 0, 2},  {locate_gt, "4", 0, 6},   {locate_gt, "100", 1, 0}, {locate_lt, "4", 0, 3},
            {locate_lt, "-2", 1, 0},    {locate_le, "-2", 0, 2},  {locate_le, "1000", 0, 6},
            {locate_ne, "4", 0, 2},     {locate_near, "95", 0, 6}, {locate_near, "1.05", 1, 8},
        },
        "amount");
}

// Dates are given as day, month, year but must be ordered by year first: 31121999 comes before
// 01012000, though its text is greater. locate_near takes the first record close enough, not the
// closest: 20012000 gives record 1 (1 January) although record 5 (2 January) is a day nearer.
TEST_F(Locate, IndexedDate) {
  check(t, [&](const char* v, std::int16_t op) { record_locate_date(day, Text(v), op); },
        {
            {locate_eq, "01012000", 0, 1},  {locate_eq, "01011999", 1, 2}, {locate_ge, "01122099", 1, 0},
            {locate_gt, "01012000", 0, 5},  {locate_lt, "01012000", 0, 4}, {locate_le, "01012000", 0, 1},
            {locate_ne, "01012000", 0, 2},  {locate_near, "20012000", 0, 1}, {locate_near, "01012010", 1, 8},
        },
        "day");
}

TEST_F(Locate, ValueOfTheWrongKindIsError30) {
  table_close(t);  // the children open the files themselves
  EXPECT_EQ(exit_code_of([&] { record_locate_number(word, 1, locate_eq); }), 30);
  EXPECT_EQ(exit_code_of([&] { record_locate_string(amount, Text("1"), locate_eq); }), 30);
}

// The loop relies on the operator constants being consecutive from locate_lt to locate_near. An
// empty table gives current record 0 for the unindexed field too, not one past the last slot as a
// failed scan of a filled table does.
TEST(LocateEmpty, EveryOperatorFindsNothing) {
  ScratchDir dir;
  Schema schema;
  TableDesc* t = schema.table({{'L', 10, 'S'}, {'L', 10, 'N'}});
  table_use(t, Text("T"));
  for (FieldDesc* f : {schema.field(t, 0), schema.field(t, 1)})
    for (std::int16_t op = locate_lt; op <= locate_near; ++op) {
      t->current_record = 0;
      record_locate_string(f, Text("M"), op);
      EXPECT_EQ(table_status, kTableNone) << "op " << op << " indexed " << (f->index_kind != 'N');
      EXPECT_EQ(t->current_record, 0);
    }
}

TEST(NumberComparisons, Table) {
  // Each row holds the expected answers as 1 or 0, in the order of the checks below. The last row
  // makes sure that 0.0 and -0.0 count as equal, so le and ge hold while lt, gt and ne do not.
  struct {
    double a, b;
    int ne, lt, le, gt, ge, eq;
  } cases[] = {{1, 2, 1, 1, 1, 0, 0, 0}, {2, 1, 1, 0, 0, 1, 1, 0}, {3, 3, 0, 0, 1, 0, 1, 1}, {0.0, -0.0, 0, 0, 1, 0, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(num_ne(c.a, c.b), c.ne);
    EXPECT_EQ(num_lt(c.a, c.b), c.lt);
    EXPECT_EQ(num_le(c.a, c.b), c.le);
    EXPECT_EQ(num_gt(c.a, c.b), c.gt);
    EXPECT_EQ(num_ge(c.a, c.b), c.ge);
    EXPECT_EQ(num_eq(c.a, c.b), c.eq);
  }
}

}  // namespace

namespace {

TEST(LocateDamagedIndex, IsError102RatherThanNotFound) {
  ScratchDir dir;
  dir.skip_index_check();
  // Each value is 36 characters long, the full field width. Adding 10 keeps the number at two
  // digits (10 to 39), so key order is the order of i: value 0 falls in the left leaf and value 29
  // in the right one.
  auto value = [](int i) { return "k" + std::to_string(10 + i) + std::string(33, '.'); };
  {
    Schema schema;
    TableDesc* t = schema.table({{'L', 36, 'S'}});
    table_use(t, Text("T"));
    // 44-byte entries: the root leaf splits once into nodes 0 and 1 under
    // the new root 2.
    for (int i = 0; i < 30; ++i) record_append(t, {Text(value(i))});
  }
  // Node n starts at 1024 * (n + 1), and its entry count is the two bytes at offset 2, low byte
  // first. 200 entries of 44 bytes would need 8800 bytes, far more than a 1024-byte node holds.
  patch_file("T.idx", 1024 * (1 + 1) + 2, {200, 0});  // node 1 claims 200 entries
  auto locate = [&](int i, std::int16_t op) {
    return exit_code_of([&] {
      Schema schema;
      TableDesc* t = schema.table({{'L', 36, 'S'}});
      table_use(t, Text("T"));
      record_locate_string(schema.field(t, 0), Text(value(i)), op);
      // The search result becomes the exit code, 0 for found and 1 for not found, so that it can
      // be told from 102, with which the table layer itself ends the process.
      std::_Exit(table_status == kTableFound ? 0 : 1);
    });
  };
  // This search goes down to node 0 and does not meet the damage, so it still succeeds. The two
  // below need node 1.
  EXPECT_EQ(locate(0, locate_eq), 0);
  EXPECT_EQ(locate(29, locate_eq), 102);
  EXPECT_EQ(locate(29, locate_ge), 102);
}

}  // namespace
