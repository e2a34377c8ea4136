// SPDX-License-Identifier: Apache-2.0
// The candidates helper that the bash completion runs for each TAB:
//
//   ztcandidates <tool> <word> <line>
//
// <tool> is "settings" or "papertool"; <word> is the end of the word being
// completed that readline replaces (bash's second argument to a completion
// function); <line> is the command line up to the cursor (COMP_LINE cut at
// COMP_POINT). The model is the one that the tool finds in the command's
// name. It prints records, each ended by the unit separator (0x1F): what
// readline is to insert for each candidate, ready for COMPREPLY as they
// are, and last "words"; or "files" alone, when file names are to be
// completed. The last record says how to complete, so output cut short
// offers nothing. The separator lets bash split the records with one word
// splitting, empty ones included, and no record holds it, a newline or a
// NUL byte: the candidates come quoted, every
// character of the escaped table of common/utf8.h (controls, separators,
// bidirectional and invisible characters) and byte of no valid UTF-8
// sequence written as a $'\xHH' escape, so that no text from the files
// reaches the terminal to move its cursor, reorder the line or hide in it.
// Nothing it prints needs to be, or may be, evaluated by the shell.
#ifndef KELPRA_COMPLETION_COMPLETER_H_
#define KELPRA_COMPLETION_COMPLETER_H_

#include <ostream>
#include <string>
#include <vector>

#include "completion/candidates.h"

namespace zt {

inline constexpr std::string_view kWordsRecord = "words";
inline constexpr std::string_view kFilesRecord = "files";
/// What ends each record.
inline constexpr char kRecordEnd = '\x1F';

/// Runs the helper with `args` (program name first). Returns the exit
/// status: 0, or 2 for a wrong command line (nothing printed then).
int RunCompleter(const std::vector<std::string>& args,
                 const CandidateSources& sources, std::ostream& out);

}  // namespace zt

#endif  // KELPRA_COMPLETION_COMPLETER_H_
