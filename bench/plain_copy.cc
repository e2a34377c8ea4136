// plain_copy: what a rewrite of the label tool costs at the least, for the
// benchmark: copies each file given to "<file>.$$$" through a read buffer as
// large as a rewrite's, flushes it to disk and renames it over the file
// (whose content stays as it was).
//
//   plain_copy file...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/large_memory.h"
#include "papertool/rewrite.h"

namespace {

bool Copy(const std::string& path) {
  int in = ::open(path.c_str(), O_RDONLY);
  struct stat status;
  if (in < 0 || ::fstat(in, &status) != 0) return false;
  zt::LargeMemory buffer(zt::RewriteBlockSize(status.st_size),
                         /*zeroed=*/false);
  std::string temp = path + ".$$$";
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return false;
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t written = ::write(out, buffer.data() + done, got - done);
      if (written <= 0) return false;
      done += written;
    }
  }
  return ::fsync(out) == 0 && ::close(out) == 0 && ::close(in) == 0 &&
         ::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!Copy(argv[i])) {
      std::perror(argv[i]);
      return 1;
    }
  }
  return 0;
}
