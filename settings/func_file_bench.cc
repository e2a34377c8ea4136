// Times LoadFuncFile on function files of 1,000, 10,000 and 100,000 custom
// label format records, to show that loading grows linearly.
//
//   ./func_file_bench            all three sizes, best of five runs each
//   ./func_file_bench 100000     one size, one run (for valgrind's callgrind)
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_ops.h"
#include "common/model.h"
#include "common/ztfiletool.h"
#include "settings/func_file.h"
#include "settings/test_util.h"

namespace {

constexpr int kRuns = 5;
constexpr int kSizes[] = {1000, 10000, 100000};

// A function file with the usual section and `records` formats of distinct
// names and identifiers.
std::string FuncFile(int records) {
  std::string text = zt::testing::kExampleFuncFile;
  char line[64];
  for (int i = 0; i < records; ++i) {
    // "Label 000042" has 12 characters: length digits "0C".
    std::snprintf(line, sizeof line, "ZtL0C%010X/Label %06d\n", i, i);
    text += line;
  }
  return text;
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string root = (fs::temp_directory_path() / "func-file-bench-XXXXXX");
  if (::mkdtemp(root.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  root += "/";
  fs::create_directories(root + "kv350e/inf");
  std::printf("%10s %14s %16s\n", "records", "best time ms", "ns per record");
  int status = 0;
  std::vector<int> sizes(std::begin(kSizes), std::end(kSizes));
  int runs = kRuns;
  if (argc > 1) {
    sizes = {std::atoi(argv[1])};
    runs = 1;
  }
  for (int records : sizes) {
    if (!WriteFile(zt::FuncFilePath(root, "kv350e"), FuncFile(records))) {
      std::fprintf(stderr, "cannot write the function file\n");
      status = 1;
      break;
    }
    double best = 0;
    for (int run = 0; run < runs; ++run) {
      zt::RcInfo rc;
      zt::CustomMediaList media;
      rc.szName = "kv350e";
      std::ostringstream err;
      auto start = std::chrono::steady_clock::now();
      int result = zt::LoadFuncFile(zt::RealFileOps(), root, &rc, &media, err);
      std::chrono::duration<double> took =
          std::chrono::steady_clock::now() - start;
      // The example's own record comes on top of the generated ones.
      if (result != 0 || media.nCount() != records + 1) {
        std::fprintf(stderr, "loading failed: %d, %d entries\n", result,
                     media.nCount());
        status = 1;
      }
      if (run == 0 || took.count() < best) best = took.count();
    }
    std::printf("%10d %14.3f %16.1f\n", records, best * 1e3,
                best * 1e9 / records);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
