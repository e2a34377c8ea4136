// SPDX-License-Identifier: Apache-2.0
// rewrite_vs_copy: the user time of one rewrite of a driver file by the
// label tool's rewriter against a plain copy of the same file through a
// read buffer of the same size, for the benchmark. Both write the temporary
// file "<work>.$$$", flush it to disk and rename it over <work>, a copy of
// the file made afresh (by the kernel) before each run. A round runs each
// kBatch times, the rewrites then the copies. The CPU time (user + system)
// of each run is read from the process's clock, which counts to the
// nanosecond; the user time only per batch, since the kernel splits a
// process's time into user and system time by samples at its clock ticks
// (the batch's copies of the file add system time only). It prints the
// medians over `rounds` rounds of one run of each, in milliseconds.
//
//   rewrite_vs_copy rounds file drop TEXT           a deletion's rewrite
//   rewrite_vs_copy rounds file insert MARKER LINE  an addition's, function file
//   rewrite_vs_copy rounds file append LINE         an addition's, other files
//   prints: <rewrite cpu ms> <copy cpu ms> <rewrite user ms> <copy user ms>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"
#include "filesafety/large_memory.h"
#include "filesafety/rewrite.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// <to> becomes a copy of <from>.
void Restore(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) Fail(to);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) Fail(from);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t written = ::write(out, buffer.data() + done, got - done);
      if (written <= 0) Fail(to);
      done += written;
    }
  }
  ::close(in);
  ::close(out);
}

// What a rewrite costs at the least: the file copied through a read buffer
// as large as a rewrite's, flushed and renamed over itself.
void PlainCopy(const std::string& path) {
  int in = ::open(path.c_str(), O_RDONLY);
  struct stat status;
  if (in < 0 || ::fstat(in, &status) != 0) Fail(path);
  zt::LargeMemory buffer(zt::RewriteBlockSize(status.st_size),
                         /*zeroed=*/false);
  std::string temp = path + ".$$$";
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) Fail(temp);
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) Fail(path);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t written = ::write(out, buffer.data() + done, got - done);
      if (written <= 0) Fail(temp);
      done += written;
    }
  }
  if (::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0 ||
      ::rename(temp.c_str(), path.c_str()) != 0)
    Fail(path);
}

double CpuMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double UserMs() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
}

// Runs per batch.
constexpr int kBatch = 20;

// The CPU and the user time of one run of `run`, averaged over a batch; the
// work copy is made afresh before each run, outside the CPU time.
struct Times {
  double cpu;
  double user;
};

template <typename Run>
Times Batch(const std::string& file, const std::string& work, Run run) {
  double cpu = 0;
  double user = UserMs();
  for (int i = 0; i < kBatch; ++i) {
    Restore(file, work);
    double start = CpuMs();
    run();
    cpu += CpuMs() - start;
  }
  return {cpu / kBatch, (UserMs() - user) / kBatch};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: rewrite_vs_copy rounds file "
                         "drop TEXT | insert MARKER LINE | append LINE\n");
    return 2;
  }
  int rounds = std::atoi(args[0].c_str());
  const std::string& file = args[1];
  zt::LineAction action = zt::CopyLines();
  std::string record;
  if (args[2] == "drop") {
    action = zt::DropLines(args[3]);
  } else if (args[2] == "insert" && args.size() == 5) {
    action = zt::InsertAfterLines(args[3], args[4] + "\n");
  } else if (args[2] == "append") {
    record = args[3] + "\n";
  } else {
    return 2;
  }
  std::string work = file + ".bench";
  zt::FileOps ops;
  std::vector<double> rewrite_cpu, copy_cpu, rewrite_user, copy_user;
  for (int round = 0; round < std::max(rounds, 1); ++round) {
    Times rewrite = Batch(file, work, [&] {
      if (zt::RewriteDriverFile(ops, work, action, record) != 0) Fail(work);
    });
    Times copy = Batch(file, work, [&] { PlainCopy(work); });
    rewrite_cpu.push_back(rewrite.cpu);
    rewrite_user.push_back(rewrite.user);
    copy_cpu.push_back(copy.cpu);
    copy_user.push_back(copy.user);
  }
  ::unlink(work.c_str());
  std::printf("%.3f %.3f %.3f %.3f\n", Median(rewrite_cpu), Median(copy_cpu),
              Median(rewrite_user), Median(copy_user));
  return 0;
}
