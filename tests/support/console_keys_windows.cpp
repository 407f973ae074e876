// varnhol-console-keys: starts a program in this console and then writes key records into the
// console's input, as a real console makes them from a keyboard: what a terminal in front of Wine
// cannot send (Ctrl or Alt with an arrow, Ctrl+=, keys without a character on any scan code,
// repeat counts, key-ups). Ends with the program's exit status.
//
//   varnhol-console-keys DELAY_MS RECORDS PROGRAM [ARGUMENT...]
//
// RECORDS is a list of records separated by ";", each the numbers "virtual key, scan code,
// character, control key state, repeat count, down (1) or up (0)" separated by ",". They are
// written DELAY_MS milliseconds after the program started, in one call. The program's arguments
// follow its name with a blank each, unquoted.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<INPUT_RECORD> records_of(const wchar_t* text) {
  std::vector<INPUT_RECORD> records;
  std::wstringstream list(text);
  std::wstring item;
  while (std::getline(list, item, L';')) {
    if (item.empty()) continue;
    std::wstringstream fields(item);
    std::vector<unsigned long> numbers;
    std::wstring field;
    while (std::getline(fields, field, L','))
      numbers.push_back(std::wcstoul(field.c_str(), nullptr, 0));
    if (numbers.size() != 6) {
      std::fprintf(stderr, "varnhol-console-keys: a record needs six numbers\n");
      std::exit(2);
    }
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.wVirtualKeyCode = static_cast<WORD>(numbers[0]);
    key.wVirtualScanCode = static_cast<WORD>(numbers[1]);
    key.uChar.UnicodeChar = static_cast<WCHAR>(numbers[2]);
    key.dwControlKeyState = static_cast<DWORD>(numbers[3]);
    key.wRepeatCount = static_cast<WORD>(numbers[4]);
    key.bKeyDown = numbers[5] != 0 ? TRUE : FALSE;
    records.push_back(record);
  }
  return records;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: varnhol-console-keys DELAY_MS RECORDS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const DWORD delay = std::wcstoul(argv[1], nullptr, 10);
  const std::vector<INPUT_RECORD> records = records_of(argv[2]);
  // The program's name quoted, its arguments as they are: Varnhol takes the whole text after its
  // name, quotes and all.
  std::wstring command = L'"' + std::wstring(argv[3]) + L'"';
  for (int i = 4; i < argc; ++i) command += L' ' + std::wstring(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    std::fprintf(stderr, "varnhol-console-keys: cannot start the program (error %lu)\n",
                 GetLastError());
    return 2;
  }
  Sleep(delay);
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD written = 0;
  if (input == INVALID_HANDLE_VALUE ||
      !WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written) ||
      written != records.size()) {
    std::fprintf(stderr, "varnhol-console-keys: cannot write the records (error %lu)\n",
                 GetLastError());
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}
