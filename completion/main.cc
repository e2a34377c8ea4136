// SPDX-License-Identifier: Apache-2.0
// ztcandidates: the candidates of the bash completion (see completer.h).
#include <iostream>

#include "completion/completer.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  zt::CandidateSources sources{zt::RealFileOps(), ZT_INSTALL_ROOT,
                               ZT_PRINTCAP};
  return zt::RunCompleter(std::vector<std::string>(argv, argv + argc), sources,
                          std::cout);
}
