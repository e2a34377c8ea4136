// SPDX-License-Identifier: Apache-2.0
// The function file loader on any file content, read in short pieces or
// cut off by a failing call.
//
// Checks: reading in pieces gives what reading at once gives; every custom
// format found has a 15-character identifier and a name of at most 32
// bytes, no two share a name or an identifier; a file that cannot be opened
// changes nothing.
#include <sstream>

#include "common/func_file.h"
#include "common/label_format.h"
#include "common/model.h"
#include "common/report.h"
#include "fuzz/fuzz_util.h"

namespace zt::fuzz {
namespace {

struct Loaded {
  int result;
  std::string failed;  // the call that failed, or ""
  RcInfo rc;
  CustomMediaList media;
};

Loaded Load(const std::string& content, const FaultPlan& plan) {
  MemFileOps fs;
  fs.AddFile(kFiles.func_file, content);
  ApplyFaultPlan(plan, fs);
  Loaded loaded;
  loaded.rc.szName = kModel;
  std::ostringstream err;
  loaded.result =
      LoadFuncFile(fs, kFiles.func_file, &loaded.rc, &loaded.media, err);
  FUZZ_CHECK(!fs.FileLeftOpen());
  loaded.failed = fs.failed();
  return loaded;
}

bool SameLimits(const RcInfo& a, const RcInfo& b) {
  for (int i = 0; i < kParamItemCount; ++i) {
    const ParamItem& x = a.pItems[i];
    const ParamItem& y = b.pItems[i];
    if (x.nMin != y.nMin || x.nMax != y.nMax) return false;
    for (int j = 0; j < kAllowedSlots; ++j) {
      if (x.nAllowed[j] != y.nAllowed[j]) return false;
    }
  }
  return true;
}

bool SameMedia(const CustomMediaList& a, const CustomMediaList& b) {
  if (a.nCount() != b.nCount()) return false;
  for (int i = 0; i < a.nCount(); ++i) {
    if (a.Entry(i).szName != b.Entry(i).szName ||
        a.Entry(i).szId != b.Entry(i).szId)
      return false;
  }
  return true;
}

void CheckMedia(const CustomMediaList& media) {
  for (int i = 0; i < media.nCount(); ++i) {
    const CustomMedia entry = media.Entry(i);
    FUZZ_CHECK(entry.szId.size() == kLabelFormatIdLength);
    FUZZ_CHECK(entry.szId.starts_with(kLabelFormatIdPrefix));
    FUZZ_CHECK(entry.szName.size() <= kMaxLabelNameLength);
    for (int j = 0; j < i; ++j) {
      FUZZ_CHECK(media.Entry(j).szName != entry.szName);
      FUZZ_CHECK(media.Entry(j).szId != entry.szId);
    }
  }
}

}  // namespace
}  // namespace zt::fuzz

ZT_FUZZ_TARGET(func_file) {
  using namespace zt::fuzz;
  FuzzedDataProvider in(data, size);
  FaultPlan plan = ConsumeFaultPlan(in, 8);
  std::string content = in.ConsumeRemainingBytesAsString();

  Loaded whole = Load(content, FaultPlan{});
  FUZZ_CHECK(whole.result == 0);
  CheckMedia(whole.media);
  Loaded cut = Load(content, plan);
  if (cut.result != 0) {
    FUZZ_CHECK(cut.result == zt::ERR_OPEN_FILE);
    FUZZ_CHECK(cut.media.nCount() == 0);
    FUZZ_CHECK(SameLimits(cut.rc, zt::RcInfo()));
  }
  CheckMedia(cut.media);
  // A read that EINTR interrupted is made again.
  if (cut.failed.empty() || (cut.failed == "Read" && plan.error == EINTR)) {
    FUZZ_CHECK(SameLimits(cut.rc, whole.rc));
    FUZZ_CHECK(SameMedia(cut.media, whole.media));
  }
  return 0;
}
