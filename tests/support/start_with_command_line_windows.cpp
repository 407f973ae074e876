// start-with-command-line PROGRAM: starts PROGRAM (a Windows path) in this console with exactly the
// command line that the environment variable VARNHOL_COMMAND_LINE holds (UTF-8), waits for it,
// and ends with its exit status. A Windows program reads its command line as one text, and Wine
// started from Linux builds that text from separate arguments, quoting and doubling backslashes
// on the way: only CreateProcessW hands a program the text a user typed into cmd.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring utf16_of(const char* text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
  wide.resize(wide.size() - 1);  // the terminating zero
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  const char* line = std::getenv("VARNHOL_COMMAND_LINE");
  if (argc != 2 || line == nullptr) {
    std::fputs("usage: VARNHOL_COMMAND_LINE=LINE start-with-command-line PROGRAM\n", stderr);
    return 120;
  }
  const std::wstring program = utf16_of(argv[1]);
  std::wstring command_line = utf16_of(line);  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    std::fprintf(stderr, "start-with-command-line: %s cannot be started (error %lu)\n", argv[1],
                 ::GetLastError());
    return 121;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 122;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
