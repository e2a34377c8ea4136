// SPDX-License-Identifier: Apache-2.0
// Removal of the temporary files that a killed run left behind.
//
// A driver file is replaced through "<file>.$$$" beside it (see
// file_ops.h). A run killed (or a machine cut off) while it wrote one
// leaves it there; the names are fixed, so a run that holds the model's lock
// knows them all (ModelTempPaths) and removes them before it does anything else. No other run
// can be writing one then: every run that writes holds the lock exclusively.
#ifndef KELPRA_FILESAFETY_STALE_TEMP_FILES_H_
#define KELPRA_FILESAFETY_STALE_TEMP_FILES_H_

#include <span>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"

namespace zt {

/// Removes every file of `paths` that exists (a symbolic link planted
/// there is removed, never followed). One that cannot be removed is left as
/// it is: the run then fails where it would replace the file beside it, as
/// it would have without this.
void RemoveStaleTempFiles(FileOps& ops, std::span<const std::string> paths);

}  // namespace zt

#endif  // KELPRA_FILESAFETY_STALE_TEMP_FILES_H_
