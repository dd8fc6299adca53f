// Fuzz target: an index file and a program of operations on it.
//
// Input: a flags byte; unless the file is created new, a 2-byte length and
// the image of the index file; then the operations, one code byte each and
// their arguments: inserts (plain or unique, one entry or a run of them)
// and deletes (by key, under the cursor, or a run) with keys, record numbers
// and payloads taken from the input, finds, steps, rereads, record locks,
// whole walks of an index, and a close and reopen. Shared files may get a
// second handle, as a second program would.
//
// Whatever the file holds, nothing may crash, read out of bounds or walk for
// ever. And a sound file must stay sound: when the file passes the checker at
// the start and every operation answers as it may on a sound file, what was
// inserted is found again with its payload, every walk is in strict key
// order, and the file passes the checker at the end. A breach aborts.
// With DIC_FUZZ_TRACE set in the environment every operation and its answer
// is printed, to follow a crashing input.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "fuzz/fuzz_input.h"
#include "isam/index_check.h"
#include "isam/isam.h"
#include "platform/files.h"

namespace {

constexpr std::uint8_t kFlagShared = 1;
constexpr std::uint8_t kFlagCreate = 2;
constexpr std::uint8_t kFlagTwoHandles = 4;

constexpr int kWalkLimit = 20000;

std::string scratch_path() {
  static std::string p = "/tmp/isam-fuzz-" + std::to_string(getpid()) + ".idx";
  return p;
}

// What the program knows the file holds: entries it inserted and has not
// deleted since, with the length and pattern of their payloads. The lock
// index is left out: opening and the lock calls remove its entries.
using EntryKey = std::tuple<int, std::string, std::int32_t>;
struct Payload {
  int length;
  std::uint8_t fill;
};

std::uint8_t payload_byte(std::uint8_t fill, int i) { return static_cast<std::uint8_t>(fill + i * 7); }

[[noreturn]] void breach(const char* what, int index, const std::string& key, std::int32_t record, int result) {
  std::fprintf(stderr, "sound file broken: %s (index %d, key \"%s\", record %d, result %d)\n", what, index,
               key.c_str(), record, result);
  std::abort();
}

class Run {
 public:
  explicit Run(FuzzInput& in) : in_(in) {}

  // Answers a sound file may give; anything else means the file or the disk
  // is at fault, and the oracle is off from there on.
  void note(std::int16_t r, const char* what, int index, const std::string& key, std::int32_t record) {
    static const bool trace = std::getenv("DIC_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "%s: index %d, key \"%s\", record %d: %d\n", what, index, key.c_str(), record, r);
    switch (r) {
      case kIdxOk: case kIdxGreaterRecord: case kIdxGreaterKey: case kIdxNotFound: case kIdxBadArgument:
      case kIdxNoCurrent: case kIdxLockedByOther: case kIdxLockedBySelf: case kIdxNotLocked:
      case kIdxLockRequired:
        return;
      case kIdxDamaged:
      case kIdxPartsOutOfSequence:
        if (sound_) breach(what, index, key, record, r);
        [[fallthrough]];
      default: sound_ = false;
    }
  }

  bool sound() const { return sound_; }
  void set_sound(bool s) { sound_ = s; }
  std::map<EntryKey, Payload>& model() { return model_; }

  int index_of() {
    std::uint8_t b = in_.byte();
    // Mostly the first three indexes, so that keys meet; often the lock
    // index, whose entries two handles' changes meet in too; now and then
    // any number, the bad ones around the range included.
    if (b < 0x80) return 1 + b % 3;
    return b >= 0xC0 ? kIdxLockIndex : b % 22;
  }

  std::string key_of() {
    std::uint8_t b = in_.byte();
    std::size_t n = b < 192 ? b % 6 : b == 255 ? 100 : b == 254 ? 99 : b - 192u;
    std::string k = in_.bytes(n);
    k.resize(std::strlen(k.c_str()));
    return k;
  }

  std::int32_t record_of() {
    std::uint16_t v = in_.u16();
    if (v == 0x7FFF) return INT32_MAX;
    if (v == 0x8000) return INT32_MIN;
    return static_cast<std::int16_t>(v);
  }

  // Mostly short; the lengths where a payload takes one more part, and the
  // limits, on purpose.
  int length_of(const std::string& key) {
    std::uint8_t b = in_.byte();
    int per_part = 248 - 1 - static_cast<int>(key.size());
    if (b < 128) return b;
    if (b < 248) return (b - 128) * 136;
    switch (b) {
      case 248: return per_part;
      case 249: return per_part + 1;
      case 250: return 2 * per_part;
      case 251: return kIdxMaxPayload;
      case 252: return kIdxMaxPayload + 1;
      case 253: return -1;
      default: return per_part - 1;
    }
  }

  int buffer_size_of() {
    switch (in_.byte() % 4) {
      case 0: return 0;
      case 1: return 16;
      case 2: return 300;
      default: return kIdxMaxPayload;
    }
  }

  // The payload of a read entry against the model.
  void check_read(IndexHandle* h, int index, int size, const char* what) {
    if (!sound_ || index == kIdxLockIndex) return;
    const std::string key = h->key != nullptr ? h->key : "";
    auto it = model_.find({index, key, h->record_number});
    if (it == model_.end()) return;
    const Payload p = it->second;
    if (size == 0) return;
    if (h->payload_total != p.length) breach(what, index, key, h->record_number, h->payload_total);
    int n = p.length < size ? p.length : size;
    if (h->data_length != n) breach(what, index, key, h->record_number, h->data_length);
    for (int i = 0; i < n; ++i)
      if (buffer_[i] != payload_byte(p.fill, i)) breach(what, index, key, h->record_number, i);
  }

  void insert(IndexHandle* h, int index, const std::string& key, std::int32_t record, int length,
              std::uint8_t fill, bool unique) {
    static std::uint8_t payload[kIdxMaxPayload + 1];
    for (int i = 0; i < length && i <= kIdxMaxPayload; ++i) payload[i] = payload_byte(fill, i);
    const EntryKey e{index, key, record};
    bool known = model_.count(e) > 0;
    bool key_known = false;
    auto it = model_.lower_bound({index, key, INT32_MIN});
    if (it != model_.end() && std::get<0>(it->first) == index && std::get<1>(it->first) == key) key_known = true;
    std::int16_t r = unique ? idx_insert_unique(h, index, key.c_str(), record, payload, length)
                            : idx_insert(h, index, key.c_str(), record, payload, length);
    note(r, "insert", index, key, record);
    if (!sound_ || r != kIdxOk || index == kIdxLockIndex) return;
    if (known || (unique && key_known)) breach("insert over an entry present", index, key, record, r);
    model_[e] = Payload{length, fill};
    std::int16_t f = idx_find(h, index, key.c_str(), record, buffer_, kIdxMaxPayload);
    note(f, "find after insert", index, key, record);
    if (sound_ && f != kIdxOk) breach("inserted entry not found", index, key, record, f);
    check_read(h, index, kIdxMaxPayload, "payload after insert");
  }

  void erase(IndexHandle* h, int index, const std::string& key, std::int32_t record) {
    std::int16_t r = idx_delete(h, index, key.c_str(), record);
    note(r, "delete", index, key, record);
    if (!sound_ || index == kIdxLockIndex) return;
    const EntryKey e{index, key, record};
    bool known = model_.count(e) > 0;
    if (r == kIdxNotFound && known) breach("delete missed an entry present", index, key, record, r);
    if (r != kIdxOk) return;
    model_.erase(e);
    std::int16_t f = idx_find(h, index, key.c_str(), record, nullptr, 0);
    note(f, "find after delete", index, key, record);
    if (f == kIdxOk) breach("deleted entry still found", index, key, record, f);
  }

  // A walk of the whole index both ways: strictly increasing, then strictly
  // decreasing, the same number of entries.
  void walk(IndexHandle* h, int index, int size) {
    std::string last_key;
    std::int32_t last_record = 0;
    int forward = 0;
    std::int16_t r = idx_first(h, index, buffer_, size);
    for (; r == kIdxOk && forward < kWalkLimit; r = idx_next(h, index, buffer_, size)) {
      std::string key = h->key;
      if (sound_ && forward > 0 && !(last_key < key || (last_key == key && last_record < h->record_number)))
        breach("walk forward out of order", index, key, h->record_number, forward);
      check_read(h, index, size, "payload along a walk");
      last_key = key;
      last_record = h->record_number;
      ++forward;
    }
    if (r != kIdxOk) note(r, "walk forward", index, last_key, last_record);
    int backward = 0;
    r = idx_last(h, index, buffer_, size);
    for (; r == kIdxOk && backward < kWalkLimit; r = idx_prev(h, index, buffer_, size)) {
      std::string key = h->key;
      if (sound_ && backward > 0 && !(key < last_key || (key == last_key && h->record_number < last_record)))
        breach("walk backward out of order", index, key, h->record_number, backward);
      last_key = key;
      last_record = h->record_number;
      ++backward;
    }
    if (r != kIdxOk) note(r, "walk backward", index, last_key, last_record);
    if (sound_ && forward < kWalkLimit && backward != forward)
      breach("walks of different lengths", index, last_key, forward, backward);
  }

  std::uint8_t* buffer() { return buffer_; }

 private:
  FuzzInput& in_;
  bool sound_ = false;
  std::map<EntryKey, Payload> model_;
  std::uint8_t buffer_[kIdxMaxPayload];
};

// A run of entries: prefix + a three-digit number, under one record number
// or, with bit 7 of the count byte, under consecutive ones with one key text.
struct RunShape {
  int count;
  bool reverse;
  bool same_key;
};

RunShape shape_of(std::uint8_t b) { return RunShape{(b & 63) + 1, (b & 64) != 0, (b & 128) != 0}; }

std::string run_key(const std::string& prefix, const RunShape& s, int i) {
  if (s.same_key) return prefix;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", i);
  return prefix.substr(0, 96) + digits;
}

void operations(FuzzInput& in, Run& run, IndexHandle* handles, int handle_count, char mode, const char* path) {
  while (!in.empty()) {
    std::uint8_t op = in.byte();
    IndexHandle* h = &handles[handle_count == 2 && (op & 0x80) ? 1 : 0];
    if (h->state != 'O') return;
    switch (op & 0x0F) {
      case 0:
      case 1: {
        int index = run.index_of();
        std::string key = run.key_of();
        std::int32_t record = run.record_of();
        int length = run.length_of(key);
        run.insert(h, index, key, record, length, in.byte(), (op & 0x0F) == 1);
        break;
      }
      case 2: {
        int index = run.index_of();
        std::string key = run.key_of();
        run.erase(h, index, key, run.record_of());
        break;
      }
      case 3: {
        // The entry under the cursor goes: the one whose key and record
        // number the cursor shows, and no other.
        int index = run.index_of();
        const bool shown = index >= kIdxFirstIndex && index <= kIdxLastIndex && h->cursor_index[index] == index;
        const std::string key = shown ? h->key_text[index] : "";
        const std::int32_t record = shown ? h->cursor_record[index] : 0;
        std::int16_t r = idx_delete_current(h, index);
        run.note(r, "delete current", index, key, record);
        if (r != kIdxOk || !run.sound() || index == kIdxLockIndex) break;
        if (!shown) breach("deleted with no entry under the cursor", index, key, record, r);
        run.model().erase({index, key, record});
        std::int16_t f = idx_find(h, index, key.c_str(), record, nullptr, 0);
        run.note(f, "find after delete current", index, key, record);
        if (f == kIdxOk) breach("deleted entry still found", index, key, record, f);
        break;
      }
      case 4: {
        int index = run.index_of();
        std::string key = run.key_of();
        std::int32_t record = run.record_of();
        int size = run.buffer_size_of();
        std::int16_t r = idx_find(h, index, key.c_str(), record, size ? run.buffer() : nullptr, size);
        run.note(r, "find", index, key, record);
        if (r >= 0) run.check_read(h, index, size, "payload of a find");
        break;
      }
      case 5:
      case 6:
      case 7:
      case 8:
      case 9: {
        static std::int16_t (*const steps[])(IndexHandle*, int, void*, int) = {idx_next, idx_prev, idx_first,
                                                                               idx_last, idx_reread};
        int index = run.index_of();
        int size = run.buffer_size_of();
        std::int16_t r = steps[(op & 0x0F) - 5](h, index, size ? run.buffer() : nullptr, size);
        run.note(r, "step", index, "", 0);
        if (r == kIdxOk) run.check_read(h, index, size, "payload of a step");
        break;
      }
      case 10:
      case 11: {
        RunShape s = shape_of(in.byte());
        int index = run.index_of();
        std::string prefix = run.key_of();
        std::int32_t base = run.record_of();
        int length = (op & 0x0F) == 10 ? run.length_of(prefix) : 0;
        for (int n = 0; n < s.count; ++n) {
          int i = s.reverse ? s.count - 1 - n : n;
          std::int32_t record = s.same_key ? static_cast<std::int32_t>(static_cast<std::int64_t>(base) + i) : base;
          if ((op & 0x0F) == 10)
            run.insert(h, index, run_key(prefix, s, i), record, length, static_cast<std::uint8_t>(i), false);
          else
            run.erase(h, index, run_key(prefix, s, i), record);
        }
        break;
      }
      case 12: {
        // Close and reopen; a lone handle may change its mode.
        char m = handle_count == 1 && (op & 0x40) ? (mode == 'S' ? 'E' : 'S') : mode;
        std::int16_t r = idx_close(h);
        run.note(r, "close", 0, "", 0);
        r = idx_open(h, path, m);
        run.note(r, "reopen", 0, "", 0);
        if (r != kIdxOk) return;
        break;
      }
      case 13: {
        static std::int16_t (*const locks[])(IndexHandle*, int) = {record_lock_take, record_lock_test,
                                                                   record_lock_release};
        int index = run.index_of();
        std::int16_t r = locks[in.byte() % 3](h, index);
        run.note(r, "record lock", index, "", 0);
        break;
      }
      default: {
        int index = run.index_of();
        run.walk(h, index, run.buffer_size_of());
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.byte();
  const char mode = (flags & kFlagShared) ? 'S' : 'E';
  const int handle_count = mode == 'S' && (flags & kFlagTwoHandles) ? 2 : 1;
  const std::string p = scratch_path();
  file_delete(p.c_str());

  Run run(in);
  static IndexHandle handles[2];
  handles[0] = IndexHandle{};
  handles[1] = IndexHandle{};
  if (flags & kFlagCreate) {
    if (idx_create(&handles[0], p.c_str(), mode) != kIdxOk) return 0;
    isam::IndexCheckReport fresh = isam::index_check_file(p.c_str());
    if (!fresh.clean()) breach("a new file fails the checker", 0, "", 0, static_cast<int>(fresh.problems.size()));
    run.set_sound(true);
  } else {
    std::string image = in.bytes(in.u16());
    FileHandle f = file_create(p.c_str());
    if (f < 0) return 0;
    bool written = image.empty() || file_write(f, image.data(), image.size()) == static_cast<long>(image.size());
    file_close(f);
    if (!written) return 0;
    run.set_sound(isam::index_check_file(p.c_str()).clean());
    if (idx_open(&handles[0], p.c_str(), mode) != kIdxOk) {
      if (run.sound()) breach("a sound file does not open", 0, "", 0, handles[0].status);
      file_delete(p.c_str());
      return 0;
    }
  }
  if (handle_count == 2 && idx_open(&handles[1], p.c_str(), 'S') != kIdxOk) run.set_sound(false);

  operations(in, run, handles, handle_count, mode, p.c_str());

  for (IndexHandle& h : handles)
    if (h.state == 'O') run.note(idx_close(&h), "close", 0, "", 0);

  if (run.sound()) {
    // Everything the program inserted is there, as it was given, and every
    // index it used walks in order; then the checker has its say.
    IndexHandle& h = handles[0];
    if (idx_open(&h, p.c_str(), 'E') != kIdxOk) breach("a sound file does not reopen", 0, "", 0, h.status);
    std::set<int> indexes = {1, 2, 3};
    for (const auto& [e, payload] : run.model()) {
      const auto& [index, key, record] = e;
      indexes.insert(index);
      std::int16_t r = idx_find(&h, index, key.c_str(), record, run.buffer(), kIdxMaxPayload);
      if (r != kIdxOk) breach("an inserted entry is gone", index, key, record, r);
      run.check_read(&h, index, kIdxMaxPayload, "payload at the end");
    }
    for (int index : indexes) run.walk(&h, index, 16);
    idx_close(&h);
    isam::IndexCheckReport report = isam::index_check_file(p.c_str());
    if (!report.clean()) {
      for (const isam::IndexProblem& problem : report.problems)
        std::fprintf(stderr, "node %d: %s%s\n", problem.node, problem.damage ? "" : "(note) ", problem.text.c_str());
      breach("the checker finds damage", 0, "", 0, static_cast<int>(report.problems.size()));
    }
  }
  file_delete(p.c_str());
  return 0;
}
