// SPDX-License-Identifier: Apache-2.0
// ztdiagnose: what the tools would find for a model and a printer, and why
// a command would end as it does (see diagnosis.h).
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "diagnose/diagnosis.h"
#include "filesafety/file_ops.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return zt::RunDiagnosis(
      std::vector<std::string>(argv, argv + argc),
      zt::DiagnosisPlaces{ZT_INSTALL_ROOT, ZT_PRINTCAP, ZT_LPD_CONF,
                          "/proc/locks",
                          std::chrono::seconds(ZT_LOCK_WAIT_SECONDS)},
      zt::RealFileOps(), std::cout, std::cerr);
}
