// SPDX-License-Identifier: Apache-2.0
// Finishing a label format change that a run began and did not end.
//
// A run that was killed, or a machine that lost power, in the middle of a
// deletion or an addition leaves the change's record (pending_change.h)
// beside the driver files. The next label format run that holds the model's
// lock finishes that change before it changes anything itself, so that the
// files end as one run that was never stopped would have left them.
#ifndef KELPRA_PAPERTOOL_FINISH_CHANGE_H_
#define KELPRA_PAPERTOOL_FINISH_CHANGE_H_

#include <string>

#include "common/model.h"
#include "filesafety/file_ops.h"
#include "papertool/paper_tool.h"

namespace zt {

/// Finishes a label format change of the model's `files` that a run began and
/// did not end (its record is still there): a deletion is completed with the
/// identifiers that its record names (DropLabelFormat); an addition is
/// undone, its identifier leaving every file, and the paper tool asked to
/// delete the name, since the format was never reported added. Then the
/// record goes, also when finishing fails. A record that cannot be read,
/// that fails a check of ReadPendingChange, or whose name the function
/// file's first record gives another identifier than the record's own or
/// the one that it keeps (where the function file holds the name) is not
/// replayed: it stays, and the result is kFormatRecordRefused with the
/// reason in `refusal`. Otherwise returns kFormatDone (also when there was nothing to
/// finish), kFormatFileFailed (errno tells why: a driver file could not be
/// read or rewritten) or kFormatPaperToolFailed. For a run that holds the
/// model's lock, before it changes anything itself.
int FinishPendingChange(const ModelFiles& files, FileOps& ops,
                        const PaperToolRunner& run = RunPaperTool,
                        std::string* refusal = nullptr);

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_FINISH_CHANGE_H_
