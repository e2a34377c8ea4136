// SPDX-License-Identifier: Apache-2.0
// ztstate: a printer's settings and label formats as one JSON object, for
// configuration tools that compare them with what they are to be.
//
//   ztstate <model> <printer> [<rc file>] [-- <check>...]
//
// where each check is "value <option> <value>" (would the settings tool
// take this pair?) or "format <name> <width> <height>" (would the label
// format tool add this format?).
//
// It reads the model's function file and the rc file (the model's own, or
// the one given) as the settings tool reads them, under the model's lock
// taken shared, and writes nothing. The object holds the current value of
// every setting that has an option, as the settings tool would write it
// back, with the values or bounds that the function file allows, and every
// custom label format that the settings tool lists; whether the function file
// has the line after which the label format tool records formats, and which
// settings it allows no value of; a change record that a cut-off label
// format run left, as that tool would judge it; and the answers to the
// checks, in their order, with the tools' own code and messages.
// doc/ztstate.schema.json
// describes it; doc/ztstate.8.scd.in says how to use it.
#ifndef KELPRA_STATE_STATE_H_
#define KELPRA_STATE_STATE_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "common/model.h"
#include "common/pending_change.h"
#include "common/ztfiletool.h"
#include "filesafety/file_ops.h"
#include "filesafety/folder_lock.h"
#include "state/json_text.h"

namespace zt {

inline constexpr const char* kStateToolName = "ztstate";
/// Exit status of a command line of the wrong form.
inline constexpr int kStateUsageError = 2;

/// A check asked on the command line, and its answer.
struct StateCheck {
  enum Kind { kValue, kFormat };
  Kind kind = kValue;
  std::string option;  // kValue: "-copy"
  std::string value;   // kValue: its value; kFormat: the format's name
  std::string width;   // kFormat
  std::string height;  // kFormat
  bool accepted = false;
  int status = 0;       // the settings tool's error code; 0 when accepted
  std::string message;  // the tool's report, or why the format is refused
};

/// What the settings tool knows of a printer once it has read both files,
/// and what the label format tool would make of its change record.
struct PrinterState {
  std::string model;
  std::string printer;  // as given; it chooses nothing
  std::string rc_file;
  std::string func_file;
  bool rc_file_is_default = true;
  RcInfo rc;
  CustomMediaList formats;
  bool custom_formats_place = false;
  PendingRecord pending;
  std::string pending_file;
  std::string pending_error;  // the system's text for a record not read
  std::vector<StateCheck> checks;
};

/// Answers `check` for the printer `state`: a value pair as the settings
/// tool applies it (its report as the message), a format as the label
/// format tool reads its command line and checks the size it records.
void AnswerCheck(const PrinterState& state, StateCheck* check);

/// Reads the function file of `files` and the rc file at `rc_path` into
/// `state` as the settings tool does before it lists or applies options.
/// Returns 0, or the settings tool's error code after its report on `err`
/// (ERR_LOCK_TIMEOUT when the files stayed locked for all of `lock_wait`).
int LoadPrinterState(FileOps& ops, const ModelFiles& files,
                     const std::string& printer, const std::string& rc_path,
                     PrinterState* state, std::ostream& err,
                     std::chrono::milliseconds lock_wait = kLockWaitBound);

/// Writes `state` as one JSON object and a newline.
void WriteStateJson(const PrinterState& state, JsonOutput& json);

/// Runs ztstate with `args` (program name first) on the driver files below
/// `root` (ending in "/"), writing the object to the descriptor `out` once
/// it is whole (see StagedOutput). Returns the exit status: 0;
/// kStateUsageError; the settings tool's error code (an unknown model is
/// ERR_MODEL_NOT_SUPPORTED), reported on `err` as that tool reports it; or
/// ERR_OPEN_FILE with a line on `err` when the object could not be staged
/// or written out, and then `out` got at most what a pipe took before the
/// failure (a regular file is cut back to what it held).
int RunStateTool(const std::vector<std::string>& args, const std::string& root,
                 FileOps& ops, int out, std::ostream& err,
                 std::chrono::milliseconds lock_wait = kLockWaitBound);

}  // namespace zt

#endif  // KELPRA_STATE_STATE_H_
