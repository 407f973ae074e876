// The text after the program's name on a Windows command line, as Windows hands it over whole.
#include "shell/command_line_windows.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnhol {
namespace {

TEST(WindowsCommandLine, TheTextAfterTheProgramsNameIsKeptWhole) {
  struct Case {
    std::wstring line;
    std::wstring text;
  };
  const Case cases[] = {
      {L"varnhol", L""},
      {L"varnhol ", L""},
      {L"varnhol C:\\CIV\\", L"C:\\CIV\\"},
      {L"varnhol.exe C:\\MY SAVES\\", L"C:\\MY SAVES\\"},
      // Tabs and blanks after the name belong to neither; after the text they are the text's.
      {L"varnhol\tC:\\CIV\\", L"C:\\CIV\\"},
      {L"varnhol \t  C:\\CIV\\  ", L"C:\\CIV\\  "},
      {L"varnhol \t", L""},
      // A quoted name ends at its closing quote, blanks inside it and all.
      {L"\"C:\\Program Files\\varnhol.exe\" C:\\CIV\\", L"C:\\CIV\\"},
      {L"\"C:\\Program Files\\varnhol.exe\"\tC:\\CIV\\", L"C:\\CIV\\"},
      {L"\"C:\\Program Files\\varnhol.exe\"", L""},
      {L"\"varnhol\"C:\\CIV\\",
       L""},  // the name goes on to the next blank, as the C runtime has it
      {L"\"unclosed C:\\CIV\\", L""},
      // Quotes typed around the folder are part of it.
      {L"varnhol \"C:\\MY SAVES\\\"", L"\"C:\\MY SAVES\\\""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::wstring(text_after_program_name(c.line)), c.text)
        << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
}  // namespace varnhol
