#include "common/stale_temp_files.h"

#include "common/model.h"

namespace zt {

std::vector<std::string> ModelTempPaths(std::string_view root,
                                        std::string_view model) {
  return {TempPathFor(FuncFilePath(root, model)),
          TempPathFor(RcFilePath(root, model)),
          TempPathFor(PaperInfPath(root, model)),
          TempPathFor(ImagingAreaPath(root, model)),
          TempPathFor(PendingChangePath(root, model))};
}

void RemoveStaleTempFiles(FileOps& ops, std::string_view root,
                          std::string_view model) {
  // Mostly there is none (ENOENT); any other failure leaves the file, as
  // the header says.
  for (const std::string& path : ModelTempPaths(root, model))
    ops.Unlink(path.c_str());
}

}  // namespace zt
