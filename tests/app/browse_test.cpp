// The list of matching entries: pages of ten, the highlight bar and its
// copy on row 6, paging with its beeps, leaving with typed digits, deleting
// an entry with its mirror, and the listing called from the list.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/app/app_fixture.h"

using namespace keys;

namespace {

constexpr int kPlain = 0x71;
constexpr int kHighlighted = 0x74;

std::string two(int i) { return std::string(1, static_cast<char>('0' + i / 10 % 10)) + static_cast<char>('0' + i % 10); }

// PAN01..PANnn with the translations PANU01.., both ways, and PAZ.
void write_pan_entries(int count) {
  std::vector<std::string> values;
  for (int i = 1; i <= count; ++i) {
    values.push_back(entry('E', "PAN" + two(i), "PANU" + two(i)));
    values.push_back(entry('I', "PANU" + two(i), "PAN" + two(i)));
  }
  values.push_back(entry('E', "PAZ", "PAZ"));
  write_dictionary(values);
}

std::string cell15(const std::string& s) { return (s + std::string(15, ' ')).substr(0, 15); }
std::string cell20(const std::string& s) { return (s + std::string(20, ' ')).substr(0, 20); }

// Line n of the list (row n + 10) holds PANi, highlighted or not.
void line_shows(Check& c, int line, int i, bool highlighted) {
  const int row = line + 10;
  c.at(row, 7, cell15("PAN" + two(i)));
  c.at(row, 35, cell20("PANU" + two(i)));
  c.equal("attribute of line " + std::to_string(line), Screen::attr(row, 7),
          highlighted ? kHighlighted : kPlain);
}

void bar_on(Check& c, int line, int i) {
  line_shows(c, line, i, true);
  c.at(6, 7, cell15("PAN" + two(i)));
  c.at(6, 35, cell20("PANU" + two(i)));
  c.equal("row 6 attribute", Screen::attr(6, 7), 0x71);
}

void first_page(Check& c, int highlighted_line) {
  for (int line = 1; line <= 10; ++line) line_shows(c, line, line, line == highlighted_line);
}

TEST(AppBrowse, ElevenEntriesPageWrapAndLeaveWithDigits) {
  AppDir dir;
  write_pan_entries(11);
  int beeps = 0;
  const FlowResult r = run_flow({
      {"pan" + kReturn, [&](Check& c) {
         first_page(c, 1);
         bar_on(c, 1, 1);
         beeps = Screen::beeps();
       }},
      {kUp, [](Check& c) {  // from the top line the bar wraps to line 10
         first_page(c, 10);
         bar_on(c, 10, 10);
       }},
      {kDown, [](Check& c) { first_page(c, 1); }},  // and from line 10 back to line 1
      {kDown + kDown + kPgDn, [](Check& c) {  // the second page: one line
         bar_on(c, 1, 11);
         for (int row = 12; row <= 20; ++row) {
           c.at(row, 7, std::string(20, ' '));
           c.at(row, 35, std::string(20, ' '));
         }
       }},
      {kDown + kUp, [&](Check& c) {  // both wrap onto the only line
         bar_on(c, 1, 11);
         c.equal("beeps", Screen::beeps(), beeps);
       }},
      {kPgDn, [&](Check& c) {  // beyond the last page
         c.equal("beeps", Screen::beeps(), beeps + 1);
         bar_on(c, 1, 11);
       }},
      {kPgUp, [](Check& c) { first_page(c, 1); }},
      {kDown + kPgUp, [&](Check& c) {  // before the first page: the bar goes to line 1
         c.equal("beeps", Screen::beeps(), beeps + 2);
         first_page(c, 1);
       }},
      {"7" + kDown, [](Check& c) {  // a typed number and a special key leave the list
         c.at(6, 7, std::string(15, ' '));
         c.at(2, 62, "Castell\xA0n-Astur ");
         if (Screen::text(11, 7, 5) == "PAN01") c.fail("the list is still shown");
       }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 9);
}

TEST(AppBrowse, TenEntriesFillOnePage) {
  AppDir dir;
  write_pan_entries(10);
  int beeps = 0;
  const FlowResult r = run_flow({
      {"pan" + kReturn, [&](Check& c) {
         first_page(c, 1);
         beeps = Screen::beeps();
       }},
      {kPgDn, [&](Check& c) {
         c.equal("beeps", Screen::beeps(), beeps + 1);
         first_page(c, 1);
       }},
      {kShiftF1, [&](Check& c) {
         c.equal("beeps", Screen::beeps(), beeps + 2);
         first_page(c, 1);
       }},
      {"a" + kDown, [](Check& c) { first_page(c, 2); }},  // a letter counts as 0: just moves
      {kEnd, [](Check& c) { c.at(6, 7, std::string(15, ' ')); }},  // End leaves the list only
      {kEsc, nullptr},
  });
  expect_clean_run(r, 5);
}

TEST(AppBrowse, DeleteRemovesTheEntryAndItsMirror) {
  AppDir dir;
  write_dictionary({
      entry('E', "GATO", "GATU"), entry('I', "GATU", "GATO"),
      entry('E', "GATA", "GATA GRANDE"),
      entry('E', "GATITO", "GATIN"), entry('I', "GATIN", "GATITO"),
      entry('I', "GATU", "MIAU"), entry('E', "MIAU", "GATU"),
  });
  const FlowResult r = run_flow({
      {"gat" + kReturn, [](Check& c) {
         c.at(11, 7, cell15("GATA"));
         c.at(11, 35, cell20("GATA GRANDE"));
         c.at(12, 7, cell15("GATITO"));
         c.at(13, 7, cell15("GATO"));
       }},
      {kDel, [](Check& c) {  // a phrase has no mirror
         c.at(11, 7, cell15("GATITO"));
         c.at(12, 7, cell15("GATO"));
         c.at(13, 7, std::string(20, ' '));
         c.equal("line 1 highlighted", Screen::attr(11, 7), kHighlighted);
       }},
      {kDown + kDel, [](Check& c) {
         c.at(11, 7, cell15("GATITO"));
         c.at(12, 7, std::string(20, ' '));
       }},
      {kDel, [](Check& c) {  // nothing left: the list closes
         c.at(2, 62, "Castell\xA0n-Astur ");
         c.at(6, 7, std::string(15, ' '));
       }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 4);
  EXPECT_EQ(live_records(), (std::vector<std::string>{entry('I', "GATU", "MIAU"), entry('E', "MIAU", "GATU")}));
  expect_dictionary_sound();
}

TEST(AppBrowse, AsturianColumnsAndRepeatedHeadwords) {
  AppDir dir;
  write_dictionary({entry('I', "GATU", "MIAU"), entry('I', "GATU", "GATO"), entry('E', "GATO", "GATU")});
  const FlowResult r = run_flow({
      {kTab + "gatu" + kReturn, [](Check& c) {
         c.at(11, 35, cell15("GATU"));
         c.at(11, 7, cell20("GATO"));
         c.at(12, 35, cell15("GATU"));
         c.at(12, 7, cell20("MIAU"));
         c.at(6, 35, cell15("GATU"));
         c.at(6, 7, cell20("GATO"));
       }},
      {kEsc, [](Check& c) { c.at(2, 62, "Astur-Castell\xA0n "); }},
      {kEsc, nullptr},
  });
  expect_clean_run(r, 2);
}

TEST(AppBrowse, F4ListsFromTheFirstMatchAndComesBack) {
  AppDir dir;
  write_pan_entries(3);
  const FlowResult r = run_flow({
      {"pan" + kReturn + kDown + kDown + kF4, [](Check& c) {
         c.at(5, 22, "\xB3" + cell15("PAN01") + "\xB3" + cell20("PANU01") + "\xB3");
         c.at(7, 22, "\xB3" + cell15("PAN03") + "\xB3" + cell20("PANU03") + "\xB3");
       }},
      {kEsc, [](Check& c) {
         for (int line = 1; line <= 3; ++line) line_shows(c, line, line, line == 3);
       }},
      {kEsc + kEsc, nullptr},
  });
  expect_clean_run(r, 2);
}

}  // namespace
