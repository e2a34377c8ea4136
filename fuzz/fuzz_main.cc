// SPDX-License-Identifier: Apache-2.0
// libFuzzer's entry points for the one binary that holds every fuzz target:
// it runs the target that the name it was started by gives, through a link
// fuzz_<target> to it (build/.../fuzz/fuzz_rewrite runs "rewrite"). One
// binary is compiled and linked once, where one per target repeated the
// work of the headers and the sanitizers' runtime for each.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/fuzz_util.h"

namespace zt::fuzz {
namespace {

std::map<std::string, FuzzTargetFunction>& Targets() {
  static std::map<std::string, FuzzTargetFunction> targets;
  return targets;
}

FuzzTargetFunction chosen = nullptr;

}  // namespace

bool RegisterFuzzTarget(const char* name, FuzzTargetFunction run) {
  Targets()[name] = run;
  return true;
}

}  // namespace zt::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using zt::fuzz::Targets;
  std::string name = *argc > 0 ? (*argv)[0] : "";
  name = name.substr(name.rfind('/') + 1);
  constexpr std::string_view kPrefix = "fuzz_";
  auto target = name.starts_with(kPrefix)
                    ? Targets().find(name.substr(kPrefix.size()))
                    : Targets().end();
  if (target == Targets().end()) {
    std::fprintf(stderr, "%s: start it as fuzz_<target>, one of:",
                 name.c_str());
    for (const auto& [known, run] : Targets())
      std::fprintf(stderr, " %s", known.c_str());
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  zt::fuzz::chosen = target->second;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  return zt::fuzz::chosen(data, size);
}
