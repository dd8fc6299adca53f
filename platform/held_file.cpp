// The held pages of a file taken into an open change.
#include "platform/held_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::int64_t kPage = kJournalPage;
constexpr std::int64_t kUnit = kJournalUnit;

}  // namespace

// Sets one bit for each unit the range touches, even partly: from the middle of unit 1 to one byte
// into unit 3 sets bits 1, 2 and 3, which is 0x0E. An empty range starting on a unit boundary sets
// none.
void HeldPage::mark(std::int64_t from, std::int64_t to) {
  for (std::int64_t u = from / kUnit; u * kUnit < to; ++u) written = static_cast<std::uint8_t>(written | (1u << u));
}

HeldFile::HeldFile(std::unique_ptr<File> inner, std::string name) : FileWrapper(std::move(inner)), name_(std::move(name)) {
  // Not held yet: the file's own length (read from the file itself where a
  // client cache could hold an old one).
  old_length_ = std::max<std::int64_t>(under().length(), 0);
  // Writes and truncation move length_ only; old_length_ remains the limit up to which the inner
  // file is read.
  length_ = old_length_;
}

std::size_t HeldFile::new_size_of(std::int64_t number) const {
  // With length_ 10 bytes past two full pages, page 1 gives kPage, page 2 gives 10 and page 3
  // gives 0.
  return static_cast<std::size_t>(std::clamp<std::int64_t>(length_ - number * kPage, 0, kPage));
}

HeldPage* HeldFile::page_of(std::int64_t number, int* error) {
  auto it = pages_.find(number);
  if (it != pages_.end()) return &it->second;
  HeldPage page;
  // Zeros the whole page first, so bytes past the file's old end read as zeros.
  page.now.assign(kPage, 0);
  const std::int64_t start = number * kPage;
  const std::int64_t old_size = std::clamp<std::int64_t>(old_length_ - start, 0, kPage);
  if (old_size > 0) {
    const long n = under().pread(page.now.data(), static_cast<std::size_t>(old_size), start);
    if (n < 0) {
      *error = static_cast<int>(n);
      return nullptr;
    }
  }
  // Holds just the bytes the file had, so it is empty for a page past the old end. The page enters
  // pages_ only after its read succeeded.
  page.old.assign(page.now.begin(), page.now.begin() + old_size);
  return &pages_.emplace(number, std::move(page)).first->second;
}

long HeldFile::pwrite(const void* buffer, std::size_t size, std::int64_t offset) {
  if (offset < 0) return -EINVAL;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    int error = 0;
    HeldPage* page = page_of(at / kPage, &error);
    if (page == nullptr) return done > 0 ? static_cast<long>(done) : error;
    const std::int64_t within = at % kPage;
    // Stops at the page end: 100 bytes starting 30 before it are copied as 30, then 70 at the
    // start of the next page.
    const std::size_t n = std::min<std::size_t>(size - done, static_cast<std::size_t>(kPage - within));
    std::memcpy(page->now.data() + within, p + done, n);
    page->mark(within, within + static_cast<std::int64_t>(n));
    done += n;
  }
  length_ = std::max(length_, offset + static_cast<std::int64_t>(size));
  return static_cast<long>(size);
}

long HeldFile::pread(void* buffer, std::size_t size, std::int64_t offset) {
  if (offset < 0) return -EINVAL;
  // Clipped to the changed length, not the file's own; an offset at or past it skips the loop and
  // returns 0.
  const std::int64_t end = std::min(length_, offset + static_cast<std::int64_t>(size));
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::int64_t at = offset;
  while (at < end) {
    const std::int64_t number = at / kPage, within = at % kPage;
    const std::size_t n = static_cast<std::size_t>(std::min(end - at, kPage - within));
    auto it = pages_.find(number);
    if (it != pages_.end()) {
      std::memcpy(p + (at - offset), it->second.now.data() + within, n);
    } else {
      // Bytes the change did not touch: the file's own, zeros past its
      // old end.
      std::memset(p + (at - offset), 0, n);
      // If old_length_ is 1000, a 300-byte piece at 900 takes 100 bytes from the file and keeps
      // 200 zeros.
      const std::int64_t from_file = std::clamp<std::int64_t>(old_length_ - at, 0, static_cast<std::int64_t>(n));
      if (from_file > 0) {
        const long got = under().pread(p + (at - offset), static_cast<std::size_t>(from_file), at);
        if (got < 0) return at > offset ? static_cast<long>(at - offset) : got;
      }
    }
    at += static_cast<std::int64_t>(n);
  }
  return static_cast<long>(std::max<std::int64_t>(0, end - offset));
}

int HeldFile::truncate(std::int64_t length) {
  if (length < 0) return -EINVAL;
  // Bytes past the new end read as zeros when the file grows again.
  for (auto& [number, page] : pages_) {
    const std::int64_t start = number * kPage;
    if (start + kPage > length) {
      const std::int64_t cut = std::clamp<std::int64_t>(length - start, 0, kPage);
      std::fill(page.now.begin() + cut, page.now.end(), 0);
      page.mark(cut, kPage);
    }
  }
  if (length < old_length_) {
    // Loads each page from the cut to the old end, held or not, and zeroes its tail. Otherwise,
    // after a later growth, pread would fetch the file's old bytes there. A failed load returns
    // before length_ changes.
    for (std::int64_t n = length / kPage; n * kPage < old_length_; ++n) {
      int error = 0;
      HeldPage* page = page_of(n, &error);
      if (page == nullptr) return error;
      const std::int64_t start = n * kPage;
      const std::int64_t cut = std::clamp<std::int64_t>(length - start, 0, kPage);
      std::fill(page->now.begin() + cut, page->now.end(), 0);
      page->mark(cut, kPage);
    }
  }
  length_ = length;
  return 0;
}
