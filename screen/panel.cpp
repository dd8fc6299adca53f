// The panel file, its read cache, and drawing panels.
#include "screen/panel.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "runtime/error_numbers.h"
#include "runtime/program.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/panel_format.h"
#include "screen/screen_output.h"

namespace {

constexpr int kCacheSize = 1024;

FileHandle panel_file = -1;
bool panel_file_opened = false;
uint32_t file_size = 0;  // what lies in the first 64 KB

// The read cache exists only while panel_show runs.
Byte* cache = nullptr;
uint32_t cache_first = 0;
int cache_filled = 0;
bool cache_valid = false;

SavedArea display_area;
bool display_holds_cells = false;

int read_file(uint32_t offset, int length, Byte* dest) {
  if (offset >= file_size) return 0;
  if (static_cast<uint32_t>(length) > file_size - offset)
    length = static_cast<int>(file_size - offset);
  long got = file_pread(panel_file, dest, static_cast<size_t>(length), offset);
  return got < 0 ? 0 : static_cast<int>(got);
}

int fetch(void*, uint32_t offset, int length, Byte* dest) { return panel_read(offset, length, dest); }

bool try_open(const char* name) {
  FileHandle h = file_open(name, FileAccess::kRead);
  if (h < 0) return false;
  panel_file = h;
  return true;
}

// Draws one line of a panel, leaving out what is not on the screen.
void draw_line(PanelLine& line, int row_offset, int col_offset) {
  placeholders_replace(line.text, line.length, key_names);
  int row = line.row + row_offset;
  int col = line.col + col_offset;
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  int room = kScreenCells - ((row - 1) * kScreenCols + col - 1);
  int length = line.length < room ? line.length : room;
  Byte text[1 + kPanelTextMax];
  text[0] = static_cast<Byte>(length);
  std::memcpy(text + 1, line.text, static_cast<size_t>(length));
  Byte attribute = line.colour;
  if (!colour_mode) {
    // The monochrome index is the sum of the flags I 1, B 2, S 4, P 8; an
    // index outside the table shows as normal text.
    Byte flags[5] = {0};
    if (line.mono < 16) {
      const char letters[] = "IBSP";
      for (int k = 0; k < 4; ++k)
        if (line.mono & (1 << k)) flags[++flags[0]] = static_cast<Byte>(letters[k]);
    }
    attribute = attribute_mono(flags);
  }
  const Byte attr[3] = {2, 0x1B, attribute};
  say_at(text, row, col, attr);
}

// True when panel n is there and has cells on the screen, so that the chain
// can go on to it (and the prompt offer RETURN).
bool drawable(const PanelSource& source, uint16_t n, int row_offset, int col_offset) {
  PanelHeader header;
  uint32_t at = 0;
  ScreenRect rect;
  return panel_locate(source, n, &header, &at) &&
         panel_rect_on_screen(header, row_offset, col_offset, &rect);
}

// Waits on line 25 for a special key; characters are ignored.
int wait_special_key() {
  int row = cursor_row, col = cursor_col;
  cursor_set(25, 79);
  int code = 0;
  while (code == 0) {
    KeyEvent key = key_read();
    if (key[0] == kKeySpecial) code = key[2];
    temp_release();
  }
  cursor_set(row, col);
  return code;
}

}  // namespace

bool panel_file_is_open() { return panel_file_opened; }

void panel_file_close() {
  if (panel_file_opened) file_close(panel_file);
  panel_file = -1;
  panel_file_opened = false;
  file_size = 0;
  if (display_holds_cells) area_free(&display_area);
  display_holds_cells = false;
}

void panel_file_open(ConstCountedString name) {
  if (panel_file_opened) error_exit(kErrorPanelFile);
  char plain[256];
  int n = cs_len(name);
  std::memcpy(plain, name + 1, static_cast<size_t>(n));
  plain[n] = '\0';
  // A name with a NUL inside could only ever name some other file.
  if (std::strlen(plain) != static_cast<size_t>(n)) error_exit(kErrorPanelFile);
  bool found = n > 0 && try_open(plain);
  if (!found) {
    if (std::strpbrk(plain, "/\\:") != nullptr) error_exit(kErrorPanelFile);
    found = !env_path_search(plain, [](const std::string& candidate) { return try_open(candidate.c_str()); }).empty();
  }
  if (!found) {
    const char* path = std::getenv("PATH");
    console_note_at_end(std::string(plain) + " was not found: looked in " + file_current_directory() +
                        " and in the directories of PATH (" + (path != nullptr ? path : "") + ")");
    error_exit(kErrorPanelFile);
  }
  int64_t length = file_length(panel_file);
  if (length < 0) length = 0;
  file_size = length > static_cast<int64_t>(kPanelFileLimit) ? kPanelFileLimit
                                                              : static_cast<uint32_t>(length);
  panel_file_opened = true;
}

int panel_read(uint32_t offset, int length, Byte* destination) {
  std::memset(destination, 0, static_cast<size_t>(length));
  if (length > kCacheSize || cache == nullptr) return read_file(offset, length, destination);
  if (!cache_valid || offset < cache_first ||
      static_cast<uint64_t>(offset) + length > static_cast<uint64_t>(cache_first) + kCacheSize) {
    std::memset(cache, 0, kCacheSize);
    cache_filled = read_file(offset, kCacheSize, cache);
    cache_first = offset;
    cache_valid = true;
  }
  int start = static_cast<int>(offset - cache_first);
  int have = cache_filled - start;
  if (have < 0) have = 0;
  if (have > length) have = length;
  std::memcpy(destination, cache + start, static_cast<size_t>(have));
  return have;
}

int16_t panel_show(int n, SavedArea* area, int row_offset, int col_offset, int no_wait) {
  cache = static_cast<Byte*>(std::malloc(kCacheSize));
  if (cache == nullptr) return 0;
  const PanelSource source{fetch, nullptr};
  int16_t result = 0;
  auto panel = static_cast<uint16_t>(n);
  do {
    cache_valid = false;
    PanelHeader header;
    uint32_t at = 0;
    ScreenRect rect;
    if (!panel_locate(source, panel, &header, &at)) break;
    if (!panel_rect_on_screen(header, row_offset, col_offset, &rect)) break;
    if (!area_save(area, rect.top, rect.left, rect.height, rect.width)) break;
    result = 1;
    panel = header.next;
    // A chain that comes back round goes on as long as the user pages; one
    // that names a panel that cannot be drawn ends here.
    if (panel != 0 && !drawable(source, panel, row_offset, col_offset)) panel = 0;
    for (int k = 0; k < header.line_count; ++k) {
      PanelLine line;
      if (!panel_line_read(source, &at, &line)) break;
      draw_line(line, row_offset, col_offset);
    }
    if (no_wait == 1) break;

    SavedArea bottom;
    if (!area_save(&bottom, kScreenRows, 1, 1, kScreenCols)) {
      // Without line 25 saved there is no prompt to wait on: the panel is
      // taken away again rather than left on the screen.
      area_restore(area);
      area_free(area);
      break;
    }
    help_prompt_line(panel != 0 ? "  RETURN=Siguiente ayuda  Esc=Fin de aida "
                                : "  Esc=Fin de aida ");
    int code = wait_special_key();
    if (code == kCodeEsc || code == kCodeEnd)
      panel = 0;
    else if (code != kCodeReturn)
      beep();
    area_restore(&bottom);
    area_free(&bottom);
    area_restore(area);
    area_free(area);
  } while (panel != 0);
  std::free(cache);
  cache = nullptr;
  cache_valid = false;
  return result;
}

int16_t panel_display(int n) {
  if (!panel_file_opened) error_exit(kErrorPanelFile);
  if (display_holds_cells) {
    area_free(&display_area);
    display_holds_cells = false;
  }
  int16_t drawn = panel_show(n, &display_area, 0, 0, 1);
  if (drawn) display_holds_cells = true;
  return drawn;
}
