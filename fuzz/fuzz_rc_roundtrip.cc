// SPDX-License-Identifier: Apache-2.0
// The rc file's round trip: load (after a function file), save, load again.
//
// Checks: a save that succeeds writes, with mode 0666, the file that
// formatting the settings gives, and that file reads back to the same
// settings; a save that fails leaves the rc file as it was; neither leaves
// a backup or temporary file.
#include <sstream>

#include "common/model.h"
#include "common/rc_file.h"
#include "fuzz/fuzz_util.h"

ZT_FUZZ_TARGET(rc_roundtrip) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  std::string func = in.ConsumeRandomLengthString();
  FaultPlan plan = ConsumeFaultPlan(in, 16);
  std::string rc = in.ConsumeRemainingBytesAsString();
  const std::string& rc_path = kFiles.rc_file;

  MemFileOps fs;
  InstallDriverFiles(DriverFiles{.func = func, .rc = rc}, fs);
  zt::RcInfo settings;
  if (LoadSettings(fs, rc_path, &settings) != 0) return 0;
  FileMap before = fs.Files();
  ApplyFaultPlan(plan, fs);
  std::ostringstream err;
  int saved = zt::SaveRcFile(fs, rc_path, settings, err);
  FUZZ_CHECK(!fs.FileLeftOpen());
  FileMap after = fs.Files();
  FUZZ_CHECK(after.size() == before.size());
  if (saved != 0) {
    FUZZ_CHECK(after == before);
    return 0;
  }
  FUZZ_CHECK(after[rc_path] ==
             (FileState{S_IFREG | 0666, zt::FormatRcFile(settings)}));
  CheckRcReadsBack(fs, rc_path);
  return 0;
}
