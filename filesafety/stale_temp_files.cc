// SPDX-License-Identifier: Apache-2.0
#include "filesafety/stale_temp_files.h"

namespace zt {

void RemoveStaleTempFiles(FileOps& ops, std::span<const std::string> paths) {
  // Mostly there is none (ENOENT); any other failure leaves the file, as
  // the header says.
  for (const std::string& path : paths) ops.Unlink(path.c_str());
}

}  // namespace zt
