// SPDX-License-Identifier: Apache-2.0
// The print queues of the spooler's printcap file, as LPRng reads it.
//
// Leading blanks of a line are dropped; blank lines and lines that then
// begin with "#" are skipped. A line that ends in a backslash goes on with
// the next one (the backslash dropped). A line that begins with ":" or "|"
// goes on with the entry before it; any other line begins an entry: its
// names, separated by "|", up to the first ":", then its fields. An entry's
// names may thus go on over lines that begin with "|":
//
//   lp|label
//    |kelpra
//    :sd=/var/spool/lpd/lp
//
// A queue is an entry whose first name does not begin with a punctuation
// character (those are templates for "tc=") and is not "all", in any case
// (LPRng's list of queues). Its names are the queue's name and aliases; a
// name that holds a blank, "#", "=" or "@" is none, and an entry whose first
// name is none is skipped. "include <file>..." (the word in any case) reads the
// files named by absolute paths in its place, nested at most
// kMaxPrintcapIncludeDepth deep.
#ifndef KELPRA_COMMON_PRINTCAP_H_
#define KELPRA_COMMON_PRINTCAP_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filesafety/file_ops.h"

namespace zt {

/// How deep included printcap files are read: LPRng refuses more.
inline constexpr int kMaxPrintcapIncludeDepth = 4;

/// Longest queue name offered: the longest printer name that the tools take.
inline constexpr std::size_t kMaxQueueNameLength = 1024;

/// Receives each queue name in file order (a name may come more than once).
using QueueNameVisitor = std::function<void(std::string_view name)>;

/// The queue names of a printcap file's text, each once; include lines are
/// skipped.
std::vector<std::string> PrintcapQueueNames(std::string_view text);

/// Passes the queue names of the printcap file at `path`, and of the files
/// it includes, to `visit`. A file that cannot be read adds none; each is
/// opened as a driver file is (a regular file of bounded size) and read in
/// blocks, so memory stays that of its longest line.
void ReadPrintcapQueueNames(FileOps& ops, const std::string& path,
                            const QueueNameVisitor& visit);

}  // namespace zt

#endif  // KELPRA_COMMON_PRINTCAP_H_
