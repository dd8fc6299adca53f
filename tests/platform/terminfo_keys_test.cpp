// A terminal outside the key table's families: its terminfo entry, compiled
// with tic into a private TERMINFO, supplies the keys the table lacks, and
// bytes the table knows keep the table's meaning.
#include "platform/terminfo_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/key_sequences.h"

namespace fs = std::filesystem;

namespace {

std::string decode(const KeyDecoder& prototype, std::string_view bytes) {
  KeyDecoder d = prototype;
  d.feed(bytes);
  d.no_more_bytes();
  std::string out;
  while (d.has_output()) out.push_back(static_cast<char>(d.take()));
  return out;
}

TEST(TerminfoKeys, AMadeUpTerminalGetsItsOwnKeysAfterTheTable) {
  const fs::path dir = fs::temp_directory_path() / ("dic-terminfo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path source = dir / "dicmadeup.ti";
  std::ofstream(source) << "dicmadeup|a terminal of no known family,\n"
                           "\tcols#80, lines#25, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
                           "\tkf1=\\E[99~, kf2=\\E[A, khome=\\E[98~, kcuu1=\\E[97~, kdch1=\\177,\n";
  const std::string tic = "tic -x -o '" + dir.string() + "' '" + source.string() + "' 2>&1";
  ASSERT_EQ(std::system(tic.c_str()), 0);
  ::setenv("TERMINFO", dir.c_str(), 1);
  ::setenv("TERM", "dicmadeup", 1);

  KeyDecoder decoder(terminal_family("dicmadeup"));
  EXPECT_EQ(decode(decoder, "\x1b[99~"), "");  // unknown to the table alone
  for (TerminfoKey& key : terminfo_keys()) decoder.add_sequence(key.terminal, key.dos);

  struct Case {
    const char* sent;
    std::string dos;
  } cases[] = {
      {"\x1b[99~", std::string("\0\x3b", 2)},  // F1 from terminfo
      {"\x1b[98~", std::string("\0\x47", 2)},  // Home
      {"\x1b[97~", std::string("\0\x48", 2)},  // Up, beside the table's own
      {"\x1b[A", std::string("\0\x48", 2)},    // the table's Up, not terminfo's F2
      {"\x7f", "\x08"},                        // not an escape sequence: the table's Backspace
  };
  for (const Case& c : cases) EXPECT_EQ(decode(decoder, c.sent), c.dos) << c.sent + 1;
  fs::remove_all(dir);
}

}  // namespace
