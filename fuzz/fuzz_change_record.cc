// SPDX-License-Identifier: Apache-2.0
// The label format tool's reader of its change record, on a record file of
// any content and permissions: one that the input spells out byte for byte,
// or one written for a change whose fields the input chooses.
//
// Checks: a record that is read holds exactly what a run writes for the
// change read (no other spelling is taken), for the reading run's model,
// with a printer and a label format name that the command line takes (to
// delete or to add, as the record says) and identifiers of 15 bytes; a
// record that its group or others may write is refused whatever it holds; a
// record written for a change of valid fields and the run's model, that no
// one else may write, is read back whole.
#include <sys/stat.h>

#include "common/paper_request.h"
#include "common/pending_change.h"
#include "fuzz/fuzz_util.h"

namespace zt::fuzz {
namespace {

bool IsIdentifier(std::string_view id) {
  return id.size() == zt::kLabelFormatIdLength && id.starts_with("ZtL") &&
         id.find_first_of(std::string_view("\0\n", 2)) == std::string::npos;
}

// Whether the command line takes the change's name for its kind.
bool NameTaken(const zt::PendingChange& change) {
  return change.kind == zt::PendingChange::kAdd
             ? zt::IsLabelName(change.label)
             : zt::IsDeletableLabelName(change.label);
}

std::string ConsumeIdentifier(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(20);
  return zt::BuildLabelFormatId(in.ConsumeIntegralInRange(1, 32),
                                in.ConsumeIntegralInRange(1, 255),
                                in.ConsumeIntegral<std::uint16_t>(),
                                in.ConsumeIntegral<std::int64_t>(),
                                in.ConsumeIntegral<std::int64_t>());
}

}  // namespace

ZT_FUZZ_TARGET(change_record) {
  FuzzedDataProvider in(data, size);
  const mode_t permissions = in.ConsumeIntegral<std::uint16_t>() & 0777;
  const bool trusted_mode = (permissions & (S_IWGRP | S_IWOTH)) == 0;
  std::string text;
  std::optional<zt::PendingChange> written;
  if (in.ConsumeBool()) {
    zt::PendingChange change;
    change.kind =
        in.ConsumeBool() ? zt::PendingChange::kAdd : zt::PendingChange::kDelete;
    change.model = in.ConsumeBool()
                       ? std::string(in.PickValueInArray(
                             {kModel, "kv340", "kv350", "KV350E", ""}))
                       : in.ConsumeRandomLengthString(12);
    change.printer = in.ConsumeBool()
                         ? std::string(in.ConsumeIntegralInRange(0, 1030), 'P')
                         : in.ConsumeRandomLengthString(40);
    change.label = in.ConsumeRandomLengthString(40);
    change.id = ConsumeIdentifier(in);
    change.files_id = in.ConsumeBool() ? "" : ConsumeIdentifier(in);
    change.kept_id = in.ConsumeBool() ? "" : ConsumeIdentifier(in);
    text = zt::FormatPendingChange(change);
    written = change;
  } else {
    text = in.ConsumeRemainingBytesAsString();
  }

  MemFileOps fs;
  const std::string& path = kFiles.pending_change;
  fs.AddFile(path, text, S_IFREG | permissions);
  zt::PendingRecord read = zt::ReadPendingChange(fs, path, kModel);
  // No call fails and the file is there: it is read or refused.
  FUZZ_CHECK(read.status == zt::PendingRecord::kFound ||
             read.status == zt::PendingRecord::kRefused);
  if (read.status == zt::PendingRecord::kFound) {
    const zt::PendingChange& change = read.change;
    FUZZ_CHECK(trusted_mode);
    FUZZ_CHECK(zt::FormatPendingChange(change) == text);
    FUZZ_CHECK(change.model == kModel);
    FUZZ_CHECK(zt::IsPrinterName(change.printer));
    FUZZ_CHECK(NameTaken(change));
    FUZZ_CHECK(IsIdentifier(change.id));
    FUZZ_CHECK(change.files_id.empty() || IsIdentifier(change.files_id));
    FUZZ_CHECK(change.kept_id.empty() || IsIdentifier(change.kept_id));
  } else {
    FUZZ_CHECK(!read.reason.empty());
  }
  if (written && trusted_mode && written->model == kModel &&
      zt::IsPrinterName(written->printer) && NameTaken(*written) &&
      IsIdentifier(written->id) &&
      (written->files_id.empty() || IsIdentifier(written->files_id)) &&
      (written->kept_id.empty() || IsIdentifier(written->kept_id))) {
    FUZZ_CHECK(read.status == zt::PendingRecord::kFound);
    FUZZ_CHECK(read.change == *written);
  }
  return 0;
}

}  // namespace zt::fuzz
