// SPDX-License-Identifier: Apache-2.0
// ztdiagnose: what the two tools would find for a model and a printer, in
// plain sentences, and why a command line that the administrator pastes
// would end as it does.
//
//   ztdiagnose [-u USER] MODEL PRINTER
//   ztdiagnose [-u USER] [MODEL PRINTER] -- COMMAND [ARGUMENT...]
//
// It tells each driver file present or missing, its owner, group and mode,
// and whether root, the user that LPRng runs the print filter as (lpd.conf's
// "user", "daemon" by default) and the user who runs the command may read
// and write it; whether the paper tool is there and may be run; whether the
// model's lock is free or held, by which process (as /proc/locks tells); a
// change record and whether the next label format run replays or refuses
// it; the printcap queues of the printer's name; the rc file's printer.
// For a command (ztsettings_<model> or ztpapertoollpr_<model> and its
// arguments, as typed) it works out, step by step as the tool takes them,
// the status it would end with and what it would print, and the finding
// that makes it end so. The command runs as USER (by default the user who
// runs ztdiagnose); its model is the one its name gives.
//
// Nothing is changed, nothing is run and no lock is taken: the files are
// read as they are at that moment. Every text from the files and the
// command line is shown through TerminalText. The exit status is 0, or 2
// for a command line of ztdiagnose that it does not take.
#ifndef KELPRA_DIAGNOSE_DIAGNOSIS_H_
#define KELPRA_DIAGNOSE_DIAGNOSIS_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "filesafety/file_ops.h"

namespace zt {

/// The files beside the driver's that the diagnosis reads.
struct DiagnosisPlaces {
  std::string root;        // the install root, ending in "/"
  std::string printcap;    // the spooler's printcap file
  std::string lpd_conf;    // LPRng's configuration file
  std::string proc_locks;  // the kernel's table of file locks
  std::chrono::seconds lock_wait;  // how long the tools wait for a lock
};

/// Runs the diagnosis for `args` (the program name first). Returns the exit
/// status.
int RunDiagnosis(const std::vector<std::string>& args,
                 const DiagnosisPlaces& places, FileOps& ops,
                 std::ostream& out, std::ostream& err);

}  // namespace zt

#endif  // KELPRA_DIAGNOSE_DIAGNOSIS_H_
