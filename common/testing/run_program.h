// Runs a program for an end-to-end test and collects what it did.
//
//   RunResult r = RunProgram(binary, {"ztsettings_kv350e", "-P", "X"}, dir);
//   r.out; r.err;   // standard output and standard error, whole
//   r.status;       // exit status, or -1 when it ended by a signal
//
// argv[0] is passed as given, so a test chooses the program name that the
// tool sees; `cwd` is the folder it runs in.
#ifndef KELPRA_COMMON_TESTING_RUN_PROGRAM_H_
#define KELPRA_COMMON_TESTING_RUN_PROGRAM_H_

#include <string>
#include <vector>

namespace zt::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

RunResult RunProgram(const std::string& binary,
                     const std::vector<std::string>& argv,
                     const std::string& cwd);

}  // namespace zt::testing

#endif  // KELPRA_COMMON_TESTING_RUN_PROGRAM_H_
