// SPDX-License-Identifier: Apache-2.0
#include "common/stale_temp_files.h"

namespace zt {

std::vector<std::string> ModelTempPaths(const ModelFiles& files) {
  return {TempPathFor(files.func_file), TempPathFor(files.rc_file),
          TempPathFor(files.paper_inf), TempPathFor(files.imaging_area),
          TempPathFor(files.pending_change)};
}

void RemoveStaleTempFiles(FileOps& ops, const ModelFiles& files) {
  // Mostly there is none (ENOENT); any other failure leaves the file, as
  // the header says.
  for (const std::string& path : ModelTempPaths(files))
    ops.Unlink(path.c_str());
}

}  // namespace zt
