// The print queues of the spooler's printcap file.
//
// LPRng's printcap holds one entry per queue: its name and aliases separated
// by "|", then its fields, each after a ":" ("lp|label|kelpra:sd=..."). An
// entry goes on over lines that end in a backslash and over lines that start
// with a blank, ":" or "|" (LPRng's own continuation; a "|" there adds
// aliases). Lines whose first non-blank character is "#" are comments;
// "include <file>" lines name another file, which is not read here.
#ifndef KELPRA_COMPLETION_PRINTCAP_H_
#define KELPRA_COMPLETION_PRINTCAP_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/file_ops.h"

namespace zt {

/// The names and aliases of the queues of a printcap file's text, in file
/// order, each once.
std::vector<std::string> PrintcapQueueNames(std::string_view text);

/// The same for the printcap file at `path`; none when it cannot be read
/// (it is opened as a driver file is: a regular file of bounded size).
std::vector<std::string> ReadPrintcapQueueNames(FileOps& ops,
                                                const std::string& path);

}  // namespace zt

#endif  // KELPRA_COMPLETION_PRINTCAP_H_
