// SPDX-License-Identifier: Apache-2.0
#include "common/printer_settings.h"

#include <unistd.h>

#include "common/func_file.h"
#include "common/rc_file.h"

namespace zt {

int ReadPrinterSettings(FileOps& ops, const ModelFiles& files,
                        const std::string& rc_path, bool all_formats,
                        std::span<const std::string> pairs, RcInfo* rc,
                        CustomMediaList* formats, FileAccess* access,
                        std::ostream& err) {
  rc->szName = files.model;
  FuncFile func_file(ops);
  if (int result = func_file.Open(files.func_file, err); result != 0)
    return result;
  // The rc file is read before the function file, whose reading reports
  // nothing, so that the function file is read once, knowing whether the
  // run needs its custom label formats.
  if (int result = CheckRcFilePath(ops, rc_path, ::geteuid(), err);
      result != 0)
    return result;
  if (int result = LoadRcFile(ops, rc_path, rc, err, access); result != 0)
    return result;
  bool with_formats = all_formats || NeedsCustomFormats(*rc, pairs);
  func_file.Read(rc, with_formats ? formats : nullptr);
  SettleMediaSize(rc, *formats);
  return 0;
}

}  // namespace zt
