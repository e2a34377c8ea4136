// SPDX-License-Identifier: Apache-2.0
#include "filesafety/stale_temp_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "common/model.h"
#include "testing/faulty_file_ops.h"
#include "testing/temp_root.h"

namespace zt {
namespace {

using testing::OwnFileOps;

using testing::FaultyFileOps;
using testing::TempRoot;

// The names to keep include near misses: notes.$$$ has the suffix but belongs to no file of the
// model, and ztkv350efunc.$$ is one "$" short.
TEST(RemoveStaleTempFilesTest, RemovesTheModelsTemporariesOnly) {
  TempRoot root;
  const std::vector<std::string> kept = {
      "ztkv350efunc", "ztkv350erc",       "ztkv350erc.old",
      "notes.$$$",    "ztkv350efunc.$$",  "ztpapertoollpr.pending"};
  for (const std::string& name : kept)
    root.Write("kv350e/inf/" + name, name);
  for (const char* name :
       {"ztkv350efunc.$$$", "ztkv350erc.$$$", "paperinfkv350e.$$$",
        "ImagingArea.$$$", "ztpapertoollpr.pending.$$$"})
    root.Write(std::string("kv350e/inf/") + name, "half");
  root.Write("kv340/inf/ztkv340func.$$$", "another model's");
  // A link planted in a temporary file's place goes, its target stays.
  ASSERT_EQ(::unlink((root / "kv350e/inf/ImagingArea.$$$").c_str()), 0);
  // Unlinking a link removes the link alone, so ztkv350erc must still hold its own name as content
  // afterwards.
  ASSERT_EQ(::symlink((root / "kv350e/inf/ztkv350erc").c_str(),
                      (root / "kv350e/inf/ImagingArea.$$$").c_str()),
            0);

  RemoveStaleTempFiles(OwnFileOps(), ModelTempPaths(FilesOf(root.path(), "kv350e")));

  std::vector<std::string> sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(root.List("kv350e/inf"), sorted);
  EXPECT_EQ(root.Read("kv350e/inf/ztkv350erc"), "ztkv350erc");
  EXPECT_TRUE(root.Exists("kv340/inf/ztkv340func.$$$"));
}

TEST(RemoveStaleTempFilesTest, OneThatCannotBeRemovedStaysAndTheOthersGo) {
  TempRoot root;
  // An empty root gives paths relative to the temporary tree, the form that root.Write takes; the
  // removal below uses the full paths.
  for (const std::string& path : ModelTempPaths(FilesOf("", "kv350e")))
    root.Write(path, "half");
  FaultyFileOps ops;
  // The second path is the rc file's temporary, so that is the one left over.
  ops.FailCall(2, EACCES);
  RemoveStaleTempFiles(ops, ModelTempPaths(FilesOf(root.path(), "kv350e")));
  // One call for each of the five paths: the failure at the second did not end the loop.
  EXPECT_EQ(ops.calls(), 5);
  EXPECT_EQ(root.List("kv350e/inf"),
            std::vector<std::string>{"ztkv350erc.$$$"});
}

}  // namespace
}  // namespace zt
