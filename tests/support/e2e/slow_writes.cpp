// A library preloaded into the real program (LD_PRELOAD, Linux) that makes each pwrite, the write
// of a saved game's word, take its time, so that a test can interrupt the program while the word
// is being written. Before each such write it creates the file VARNHOL_SLOW_WRITE_MARK (the test
// waits for it), then sleeps VARNHOL_SLOW_WRITE_MS milliseconds and makes the write.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

PwriteFunction real_pwrite() {
  static const auto function = reinterpret_cast<PwriteFunction>(::dlsym(RTLD_NEXT, "pwrite"));
  return function;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset) {
  const int saved_errno = errno;
  if (const char* mark = std::getenv("VARNHOL_SLOW_WRITE_MARK"); mark != nullptr) {
    const int made = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) ::close(made);
  }
  if (const char* wait = std::getenv("VARNHOL_SLOW_WRITE_MS"); wait != nullptr) {
    const long milliseconds = std::strtol(wait, nullptr, 10);
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  errno = saved_errno;
  return real_pwrite()(fd, bytes, size, offset);
}
