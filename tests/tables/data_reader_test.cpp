// Reading a data file as a reader that holds no lock and trusts nothing: the
// layout given without an open is the open's, the whole read and the slot
// reads give back what the table layer wrote, and every kind of damage in a
// slot is told as a result, never by ending the program.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "table_fixture.h"
#include "tables/field_storage.h"

namespace {

// The same declaration laid out by an open and by table_lay_out.
TEST(DataReader, TheLayoutWithoutAnOpenIsTheOpensLayout) {
  const std::vector<std::vector<FieldShape>> shapes = {
      {{'L', 36, 'S'}},
      {{'N', 0, 'N'}, {'L', 5, 'U'}, {'F', 0, 'S'}},
      {{'F', 0, 'N'}},
      {},
  };
  for (const auto& shape : shapes) {
    ScratchDir dir;
    Schema schema;
    TableDesc* a = schema.table(shape);
    TableDesc* b = schema.table(shape);
    table_use(a, Text("T"));
    table_lay_out(b, shape.empty() ? nullptr : schema.field(b, 0));
    EXPECT_EQ(b->record_length, a->record_length) << shape.size() << " fields";
    for (size_t i = 0; i < shape.size(); ++i) {
      const auto k = static_cast<int>(i);
      EXPECT_EQ(schema.field(b, k)->offset, schema.field(a, k)->offset) << "field " << i;
      EXPECT_EQ(schema.field(b, k)->index_number, schema.field(a, k)->index_number) << "field " << i;
    }
  }
}

class DataReaderFile : public ::testing::Test {
 protected:
  // T: "abc" (1), "" (2) deleted, "defg" (3), "hi" (4) deleted; the chain
  // runs 4, 2.
  void SetUp() override {
    TableDesc* t = schema_.table({{'L', 5, 'S'}});
    field_ = schema_.field(t, 0);
    table_use(t, Text("T"));
    for (const char* v : {"abc", "", "defg", "hi"}) record_append(t, {Text(v)});
    record_delete(t, 2);
    record_delete(t, 4);
    length_ = t->record_length;
    table_close(t);
  }
  void TearDown() override {
    if (file_ >= 0) ::close(file_);
  }
  DataFile open_data() {
    file_ = ::open("T.dtc", O_RDONLY);
    return DataFile{file_, length_};
  }

  ScratchDir dir_;
  Schema schema_;
  FieldDesc* field_ = nullptr;
  std::uint16_t length_ = 0;
  FileHandle file_ = -1;
};

TEST_F(DataReaderFile, TheWholeReadAndTheSlotReadsGiveWhatWasWritten) {
  std::vector<Byte> bytes = file_bytes("T.dtc");
  bytes.push_back(0x00);  // a partial slot: an append cut short
  write_file("T.dtc", bytes);
  const DataFile data = open_data();

  const DataShape shape = data_shape(data);
  EXPECT_EQ(shape.error, 0);
  EXPECT_EQ(shape.records, 4);
  EXPECT_TRUE(shape.partial_slot);

  const DataContents whole = data_read_whole(data);
  ASSERT_EQ(whole.error, 0);
  EXPECT_EQ(whole.records(), 4);
  EXPECT_TRUE(whole.partial_slot);
  EXPECT_EQ(whole.free_head(), 4);
  const struct {
    SlotKind kind;
    std::int32_t free_link;
    const char* text;
  } expected[] = {{SlotKind::kLive, 0, "abc"}, {SlotKind::kFree, 0, ""},
                  {SlotKind::kLive, 0, "defg"}, {SlotKind::kFree, 2, ""}};
  std::vector<Byte> slot(length_);
  for (std::int32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(data_read_whole_slot(data, n, slot.data()), 1);
    EXPECT_EQ(slot, std::vector<Byte>(whole.slot(n), whole.slot(n) + length_));
    const DecodedSlot d = data_decode_slot(slot.data());
    EXPECT_EQ(d.kind, expected[n - 1].kind);
    EXPECT_EQ(d.free_link, expected[n - 1].free_link);
    if (d.kind == SlotKind::kLive) {
      const StoredText t = field_read_text(field_, d.record);
      EXPECT_EQ(t.verdict, StoredTextVerdict::kSound);
      EXPECT_EQ(t.text, expected[n - 1].text);
    }
  }
  EXPECT_EQ(data_read_whole_slot(data, 5, slot.data()), 0);  // only the partial slot is there
  EXPECT_LT(data_read_whole_slot(data, -1, slot.data()), 0);
  EXPECT_LT(data_read_whole(DataFile{-1, length_}).error, 0);
  EXPECT_LT(data_shape(DataFile{-1, length_}).error, 0);
}

// Record 1 ("abc") changed byte by byte into each kind of damage.
TEST_F(DataReaderFile, DamageInASlotIsToldNotFatal) {
  const long at = length_;  // record 1's slot
  const struct {
    const char* name;
    long offset;  // inside the slot
    Byte value;
    SlotKind kind;
    StoredTextVerdict verdict;
  } cases[] = {
      {"a status byte of another value", 0, 0x42, SlotKind::kOther, StoredTextVerdict::kSound},
      {"a length past the width", 6, 9, SlotKind::kLive, StoredTextVerdict::kLengthPastWidth},
      {"a NUL inside the text", 2, 0x00, SlotKind::kLive, StoredTextVerdict::kNotItsKey},
      {"a byte after the text's end", 4, 'z', SlotKind::kLive, StoredTextVerdict::kNotItsKey},
  };
  const std::vector<Byte> sound = file_bytes("T.dtc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("T.dtc", sound);
    patch_file("T.dtc", at + c.offset, {c.value});
    const DataContents whole = data_read_whole(DataFile{open_data().file, length_});
    ::close(file_);
    file_ = -1;
    ASSERT_EQ(whole.error, 0);
    const DecodedSlot d = data_decode_slot(whole.slot(1));
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.status, whole.slot(1)[0]);
    if (d.kind == SlotKind::kLive) {
      const StoredText t = field_read_text(field_, d.record);
      EXPECT_EQ(t.verdict, c.verdict);
      if (c.verdict == StoredTextVerdict::kLengthPastWidth) {
        EXPECT_EQ(t.length, 9);
      }
    }
  }
}

}  // namespace
