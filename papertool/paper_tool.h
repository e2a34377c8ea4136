// SPDX-License-Identifier: Apache-2.0
// Running the print system's paper tool, ztpapertoolcups.
#ifndef KELPRA_PAPERTOOL_PAPER_TOOL_H_
#define KELPRA_PAPERTOOL_PAPER_TOOL_H_

#include <functional>
#include <string>
#include <vector>

namespace zt {

/// Starts the program at `path` with `args` as its arguments (each one
/// argument, byte for byte; no shell), on this process's standard streams,
/// and waits for it. Returns 0 when it ended with status 0, and -1 when it
/// could not be started, was ended by a signal or ended with another status.
///
/// The paper tool never outlives this process: it is killed when this
/// process ends, however it ends. A SIGINT, SIGTERM or SIGHUP that arrives
/// while it runs (and that this process does not ignore) is passed on to it;
/// once it has ended, this process ends by that signal, as the signal's
/// default action would end it.
int RunPaperTool(const std::string& path, const std::vector<std::string>& args);

/// A way to run the paper tool: RunPaperTool, or a stand-in for tests.
using PaperToolRunner = std::function<int(
    const std::string& path, const std::vector<std::string>& args)>;

}  // namespace zt

#endif  // KELPRA_PAPERTOOL_PAPER_TOOL_H_
