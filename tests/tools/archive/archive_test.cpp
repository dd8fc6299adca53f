// The dic.cmp archive: what the encoder writes decodes to the same values,
// and every damaged, truncated or forged file is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/archive/dic_archive.h"

namespace {

// Each value is a direction letter, a headword padded with spaces to 15 characters, and a
// translation of up to 20. The last one fills all 36 characters. The list must stay in ascending
// byte order without duplicates, since the encoder refuses anything else.
const std::vector<EntryValue> kValues = {
    "ECASA           CASA",
    "ECASA           DOMICILIU",
    "EUTIL           PROVECHOSU",
    "IPROVECHOSU     \xA3TIL",
    "IZZZZZZZZZZZZZZZ12345678901234567890",
};

std::vector<uint8_t> encoded() {
  std::vector<uint8_t> bytes;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in void
  // functions.
  EXPECT_TRUE(archive_encode(kValues, bytes));
  return bytes;
}

ArchiveError decode(const std::vector<uint8_t>& bytes, std::vector<EntryValue>& values) {
  return archive_decode(bytes.data(), bytes.size(), values);
}

// Stores v with its lowest byte first: 5 at offset 12 becomes 05 00 00 00. The vector must already
// reach at + 4 bytes.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An archive written straight from the byte layout, with correct lengths and
// checksums around whatever payload is given.
std::vector<uint8_t> forge(const std::string& payload, uint32_t count) {
  uLongf length = compressBound(static_cast<uLong>(payload.size()));
  // The vector starts zeroed, so the header bytes not set below, 9 to 11, stay zero.
  std::vector<uint8_t> b(32 + length);
  EXPECT_EQ(compress(b.data() + 32, &length, reinterpret_cast<const Bytef*>(payload.data()),
                     static_cast<uLong>(payload.size())),
            Z_OK);
  // compress() has replaced the upper bound in length with the real size, so this cuts off the
  // unused tail.
  b.resize(32 + length);
  std::memcpy(b.data(), "diccmp\x1A\x00", 8);
  b[8] = 1;
  put32(b, 12, count);
  put32(b, 16, static_cast<uint32_t>(payload.size()));
  put32(b, 20, static_cast<uint32_t>(length));
  put32(b, 24, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(payload.data()),
                                           static_cast<uInt>(payload.size()))));
  // Must come last: it covers the first 28 bytes, so a header field changed afterwards makes it
  // stale.
  put32(b, 28, static_cast<uint32_t>(crc32(0, b.data(), 28)));
  return b;
}

// The length byte goes first: a 20-character value becomes 21 bytes.
std::string record(const std::string& value) { return static_cast<char>(value.size()) + value; }

TEST(DicCmp, DecodesWhatItEncodes) {
  std::vector<EntryValue> values;
  ASSERT_EQ(decode(encoded(), values), ArchiveError::ok);
  EXPECT_EQ(values, kValues);

  std::vector<uint8_t> empty;
  // An empty list is a valid archive. values still holds the five entries decoded above, so this
  // also shows that decoding replaces old contents.
  ASSERT_TRUE(archive_encode({}, empty));
  EXPECT_EQ(decode(empty, values), ArchiveError::ok);
  EXPECT_TRUE(values.empty());
}

// A layout change made alike in encoder and decoder would pass the round trip but fail here, as
// forge() does not use the encoder.
TEST(DicCmp, ForgedFileFollowsTheDocumentedLayout) {
  std::string payload;
  for (const EntryValue& v : kValues) payload += record(v);
  std::vector<EntryValue> values;
  ASSERT_EQ(decode(forge(payload, static_cast<uint32_t>(kValues.size())), values),
            ArchiveError::ok);
  EXPECT_EQ(values, kValues);
}

TEST(DicCmp, EncoderRefusesValuesItCannotStore) {
  // Each list breaks one rule. The overlong translation has 21 characters, one too many.
  const std::vector<std::vector<EntryValue>> cases = {
      {"ECASA           CASA", "ECASA           CASA"},  // duplicate
      {"ICASA           CASA", "ECASA           CASA"},  // out of order
      {"XCASA           CASA"},                          // direction letter
      {"E\xA3TIL           CASA"},                       // initial not A-Z
      {"ECASA           "},                              // no translation
      {"ECASA           123456789012345678901"},         // translation over 20
      {"ECASA           CA\tSA"},                        // control byte
  };
  for (const auto& values : cases) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(archive_encode(values, out)) << values[0];
    EXPECT_TRUE(out.empty());
  }
}

TEST(DicCmp, DamagedByteIsRefused) {
  const std::vector<uint8_t> good = encoded();
  // Touches the header fields, the header checksum, then the stream's first, middle and last
  // bytes; size / 2 + 16 is the midpoint of what follows the 32-byte header.
  const size_t offsets[] = {0, 7, 8, 10, 12, 16, 20, 24, 28, 31, 32, good.size() / 2 + 16,
                            good.size() - 1};
  for (size_t at : offsets) {
    std::vector<uint8_t> bad = good;
    // XOR with a nonzero mask changes the byte whatever its value.
    bad[at] ^= 0x41;
    std::vector<EntryValue> values;
    EXPECT_NE(decode(bad, values), ArchiveError::ok) << "byte " << at;
    EXPECT_TRUE(values.empty());
  }
}

TEST(DicCmp, WrongLengthIsRefused) {
  const std::vector<uint8_t> good = encoded();
  // 31 bytes cannot hold the header; 32 hold it but no stream. The half-size row needs an archive
  // of at least 64 bytes, or the cut would fall inside the header.
  const struct {
    size_t length;
    ArchiveError error;
  } cases[] = {
      {0, ArchiveError::too_short},
      {31, ArchiveError::too_short},
      {32, ArchiveError::bad_length},
      {good.size() / 2, ArchiveError::bad_length},
      {good.size() - 1, ArchiveError::bad_length},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(c.length));
    std::vector<EntryValue> values;
    EXPECT_EQ(decode(cut, values), c.error) << c.length;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<EntryValue> values;
  EXPECT_EQ(decode(longer, values), ArchiveError::bad_length);
}

TEST(DicCmp, ForgedPayloadWithBadEntriesIsRefused) {
  const std::string a = record("ECASA           CASA"), b = record("EUTIL           PROVECHOSU");
  // forge() makes lengths and checksums right, so only the count or the records can be at fault.
  // In "length past the end" the length byte says 30 but 21 characters follow.
  const struct {
    const char* what;
    std::string payload;
    uint32_t count;
    ArchiveError error;
  } cases[] = {
      {"count too high", a + b, 3, ArchiveError::bad_header},
      {"count too low", a + b, 1, ArchiveError::bad_header},
      {"out of order", b + a, 2, ArchiveError::bad_entry},
      {"duplicate", a + a, 2, ArchiveError::bad_entry},
      {"length past the end", a + std::string(1, 30) + "EUTIL           PROVE", 2,
       ArchiveError::bad_entry},
      {"short record", a + record("EUTIL"), 1, ArchiveError::bad_entry},
      {"bad direction", record("QCASA           CASA"), 1, ArchiveError::bad_entry},
  };
  for (const auto& c : cases) {
    std::vector<EntryValue> values;
    EXPECT_EQ(decode(forge(c.payload, c.count), values), c.error) << c.what;
    EXPECT_TRUE(values.empty());
  }
}

TEST(DicCmp, StreamLongerThanStatedIsRefused) {
  std::string payload = record("ECASA           CASA");
  // The stream inflates to 42 bytes, two records of 21, while the header will state 21.
  std::vector<uint8_t> bytes = forge(payload + payload, 1);
  put32(bytes, 16, static_cast<uint32_t>(payload.size()));  // claims half of it
  put32(bytes, 24, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(payload.data()),
                                               static_cast<uInt>(payload.size()))));
  // Both checksums are redone to match the false size, leaving the surplus output as the only
  // contradiction.
  put32(bytes, 28, static_cast<uint32_t>(crc32(0, bytes.data(), 28)));
  std::vector<EntryValue> values;
  EXPECT_EQ(decode(bytes, values), ArchiveError::bad_stream);
}

}  // namespace
