// SPDX-License-Identifier: Apache-2.0
#include "state/state.h"

#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "common/apply.h"
#include "common/label_format.h"
#include "common/paper_request.h"
#include "common/printer_settings.h"
#include "common/report.h"
#include "filesafety/folder_lock.h"
#include "state/json_text.h"

namespace zt {
namespace {

// Positions in the argument vector.
constexpr std::size_t kModelArg = 1;
constexpr std::size_t kPrinterArg = 2;
constexpr std::size_t kRcFileArg = 3;
constexpr std::size_t kMinArgs = 3;
constexpr std::size_t kMaxArgs = 4;
// The argument that ends the positional ones; the checks follow it.
constexpr std::string_view kChecksSeparator = "--";
constexpr std::string_view kValueCheck = "value";
constexpr std::string_view kFormatCheck = "format";
constexpr std::size_t kValueCheckArgs = 3;
constexpr std::size_t kFormatCheckArgs = 4;

constexpr std::string_view kUsage =
    "Usage: ztstate <model> <printer> [<rc file>] [-- <check>...]\n"
    "  check: value <option> <value> | format <name> <width> <height>\n";

constexpr const char* kBadLabelName =
    "the label format tool takes a name of 1 to 32 bytes without a newline "
    "or \"[CustomTape]\"";
constexpr const char* kBadLabelSize =
    "the label format tool takes a width of 1 to 255 mm and a height of "
    "1 mm or more whose printer dots fit a signed 32-bit number";

// The checks of args[first...], or false when they are not well formed.
bool ParseChecks(const std::vector<std::string>& args, std::size_t first,
                 std::vector<StateCheck>* checks) {
  // The loop header has no increment: each branch moves i past its own check. For value -copy 7
  // format Box 62 100, i goes from first to first + 3 and then to first + 7. When first lies past
  // the end, as RunStateTool passes it if there is no separator, the loop does not run and the
  // result is true with no checks.
  for (std::size_t i = first; i < args.size();) {
    StateCheck check;
    // The count is tested before the operands are read, so value -copy at the end of the line is
    // refused instead of being read past the vector. Operands are taken as they stand, even one
    // that reads value or format.
    if (args[i] == kValueCheck && i + kValueCheckArgs <= args.size()) {
      check.kind = StateCheck::kValue;
      check.option = args[i + 1];
      check.value = args[i + 2];
      i += kValueCheckArgs;
    } else if (args[i] == kFormatCheck && i + kFormatCheckArgs <= args.size()) {
      check.kind = StateCheck::kFormat;
      check.value = args[i + 1];
      check.width = args[i + 2];
      check.height = args[i + 3];
      i += kFormatCheckArgs;
    } else {
      return false;
    }
    checks->push_back(std::move(check));
  }
  return true;
}

// Whether the function file allows no value of a setting: a list with no
// allowed value, or a range whose bounds cross.
bool AllowsNoValue(const ParamItem& item, int type) {
  // Equal bounds still allow one value: 0 to 0 gives false, while 1 to 0 gives true.
  if (type == PARAM_TYPE_RANGE) return item.nMin > item.nMax;
  for (int v = 0; v < item.nValueCount; ++v)
    if (item.nAllowed[v] == 1) return false;
  return true;
}

// The key of a setting in the object: its option without the dash.
std::string_view SettingKey(const ParamItem& item) {
  // The option must be non-null and not empty, since substr(1) throws on an empty text; callers
  // rule out null first. The result points into the item's own text: -copy gives copy.
  return std::string_view(item.pszCommand).substr(1);
}

// The custom format that is the media size, or -1 for a listed size.
int SelectedCustomFormat(const PrinterState& state) {
  const ParamItem& item = state.rc.pItems[kMediaSizeIndex];
  if (FindListedValue(item, state.rc.szMediaSize) >= 0) return -1;
  return state.formats.FindId(state.rc.szMediaSize);
}

// Whether "-media <name of entry i>" selects entry i: a listed size of that
// name would be taken first.
bool MediaOptionSelects(const PrinterState& state, int i) {
  const ParamItem& item = state.rc.pItems[kMediaSizeIndex];
  return IsSelectableMedia(state.formats, i) &&
         FindListedValue(item, state.formats.Entry(i).szName) < 0;
}

// Starts without a comma because WriteSettings has already written one. The current value goes out
// as held, even outside the bounds: Copies=5000 with bounds 1 to 999 gives value 5000.
void WriteRange(const ParamItem& item, JsonOutput& json) {
  json.Key("kind").String("range");
  json.Raw(",").Key("value").Number(item.nValue);
  json.Raw(",").Key("min").Number(item.nMin);
  json.Raw(",").Key("max").Number(item.nMax);
}

void WriteAllowed(const ParamItem& item, JsonOutput& json) {
  json.Raw(",").Key("allowed").Raw("[");
  // The comma depends on what has been written and not on v, since values that are not allowed are
  // skipped.
  bool first = true;
  for (int v = 0; v < item.nValueCount; ++v) {
    if (item.nAllowed[v] != 1) continue;
    if (!first) json.Raw(",");
    json.String(item.ppszValue[v]);
    first = false;
  }
  json.Raw("]");
}

// A list setting. Its value is the text that its option takes to keep the
// current choice; for the media size a custom format may be the choice,
// and no text selects it when its name is a listed size's or its
// identifier could not be read back from the rc file.
void WriteList(const PrinterState& state, int index, JsonOutput& json) {
  const ParamItem& item = state.rc.pItems[index];
  json.Key("kind").String("list");
  int custom = index == kMediaSizeIndex ? SelectedCustomFormat(state) : -1;
  json.Raw(",").Key("value");
  if (custom >= 0) {
    // When the value is null, custom_id below still tells the choice. Format names go through Text
    // with the member's key, since a name that is not UTF-8 adds a second member, value_base64.
    if (MediaOptionSelects(state, custom))
      json.Text(state.formats.Entry(custom).szName, "value");
    else
      json.Raw("null");
  } else if (index == kMediaSizeIndex) {
    json.String(state.rc.szMediaSize);
  } else if (item.nSelect >= 0 && item.nSelect < item.nValueCount) {
    // This value need not be among the allowed ones: CutAtEnd can be OFF while only ON is allowed.
    json.String(item.ppszValue[item.nSelect]);
  } else {
    json.Raw("null");
  }
  WriteAllowed(item, json);
  if (index != kMediaSizeIndex) return;
  json.Raw(",").Key("custom_id");
  if (custom >= 0)
    json.Text(state.formats.Entry(custom).szId, "custom_id");
  else
    json.Raw("null");
}

void WriteSettings(const PrinterState& state, JsonOutput& json) {
  json.Key("settings").Raw("{");
  bool first = true;
  for (int i = 0; i < kParamItemCount; ++i) {
    const ParamItem& item = state.rc.pItems[i];
    int type = GetParamType(i, &state.rc);
    // The same test as in Listed, and the two must stay in step, or settings_without_values could
    // name a setting that is missing here. The null test also guards SettingKey.
    if (item.pszCommand == nullptr ||
        (type != PARAM_TYPE_RANGE && type != PARAM_TYPE_SELECT))
      continue;
    if (!first) json.Raw(",");
    first = false;
    json.Key(SettingKey(item)).Raw("{");
    json.Key("option").String(item.pszCommand);
    json.Raw(",").Key("key").String(item.pszName).Raw(",");
    if (type == PARAM_TYPE_RANGE)
      WriteRange(item, json);
    else
      WriteList(state, i, json);
    json.Raw("}");
  }
  json.Raw("}");
}

// A size that an identifier holds, or null when its field holds no hex number.
void WriteSize(std::optional<int> size, JsonOutput& json) {
  // Asks whether a number is there, not what it is, so a size of 0 is written as 0 and not as
  // null.
  if (size)
    json.Number(*size);
  else
    json.Raw("null");
}

void WriteFormats(const PrinterState& state, JsonOutput& json) {
  // The first bytes of the listed sizes (0 for an empty one): a name that
  // begins with another is none of them.
  const ParamItem& sizes = state.rc.pItems[kMediaSizeIndex];
  // Lets a format whose first byte begins no listed size skip the lookup among those sizes. With
  // 62x29, 62x100 and 29X1 the bits of the characters 6 and 2 are set, so Shelf needs only
  // IsSelectableMedia, while a format named 62x29 goes through MediaOptionSelects.
  std::bitset<256> listed_first;
  // Through unsigned char, a byte such as 0xE9 gives index 233; as a negative char it would turn
  // into a huge index, and set would throw.
  for (int v = 0; v < sizes.nValueCount; ++v)
    listed_first.set(static_cast<unsigned char>(sizes.ppszValue[v][0]));
  json.Key("formats").Raw("[");
  for (int i = 0, count = state.formats.nCount(); i < count; ++i) {
    CustomMedia entry = state.formats.Entry(i);
    auto first = static_cast<unsigned char>(
        entry.szName.empty() ? '\0' : entry.szName.front());
    bool selectable = listed_first[first] ? MediaOptionSelects(state, i)
                                          : IsSelectableMedia(state.formats, i);
    if (i > 0) json.Raw(",");
    json.Raw("{").Key("name").Text(entry.szName, "name");
    json.Raw(",").Key("id").Text(entry.szId, "id");
    json.Raw(",").Key("width");
    // Both sizes come from the identifier: ZtL051D046A1B2C gives 1D, which is 29, and 046, which
    // is 70. The name plays no part, so a format called 62x29 can be 98 by 48.
    WriteSize(IdWidth(entry.szId), json);
    json.Raw(",").Key("height");
    WriteSize(IdHeight(entry.szId), json);
    json.Raw(",").Key("selectable").Raw(selectable ? "true" : "false");
    json.Raw("}");
  }
  json.Raw("]");
}

// The settings that have an option, as WriteSettings lists them.
bool Listed(const PrinterState& state, int i, int* type) {
  const ParamItem& item = state.rc.pItems[i];
  *type = GetParamType(i, &state.rc);
  return item.pszCommand != nullptr &&
         (*type == PARAM_TYPE_RANGE || *type == PARAM_TYPE_SELECT);
}

void WriteWithoutValues(const PrinterState& state, JsonOutput& json) {
  json.Key("settings_without_values").Raw("[");
  bool first = true;
  for (int i = 0; i < kParamItemCount; ++i) {
    int type = 0;
    // Listed has to come first: it sets type for AllowsNoValue, and it rules out a null option
    // before SettingKey uses it.
    if (!Listed(state, i, &type) || !AllowsNoValue(state.rc.pItems[i], type))
      continue;
    if (!first) json.Raw(",");
    first = false;
    json.String(SettingKey(state.rc.pItems[i]));
  }
  json.Raw("]");
}

void WriteOptionalText(std::string_view text, std::string_view key,
                       JsonOutput& json) {
  json.Key(key);
  if (text.empty())
    json.Raw("null");
  else
    json.Text(text, key);
}

void WritePending(const PrinterState& state, JsonOutput& json) {
  const PendingRecord& record = state.pending;
  json.Key("pending");
  if (record.status == PendingRecord::kNone) {
    json.Raw("null");
    return;
  }
  const PendingChange& change = record.change;
  bool readable = record.status != PendingRecord::kFailed;
  // An empty label marks a record whose fields are not available, for example a damaged one.
  // Action, printer, name, id and files_id are then all null.
  bool parsed = !change.label.empty();
  json.Raw("{").Key("present").Raw("true");
  json.Raw(",").Key("file").Text(state.pending_file, "file");
  json.Raw(",").Key("readable").Raw(readable ? "true" : "false");
  json.Raw(",").Key("action");
  if (parsed)
    json.String(change.kind == PendingChange::kDelete ? "delete" : "add");
  else
    json.Raw("null");
  json.Raw(",");
  // The conditional builds a temporary string that lives until the call has returned, which is
  // long enough for the view that the callee takes.
  WriteOptionalText(parsed ? change.printer : "", "printer", json);
  json.Raw(",");
  WriteOptionalText(parsed ? change.label : "", "name", json);
  json.Raw(",");
  WriteOptionalText(parsed ? change.id : "", "id", json);
  json.Raw(",");
  WriteOptionalText(parsed ? change.files_id : "", "files_id", json);
  json.Raw(",").Key("replayable")
      .Raw(record.status == PendingRecord::kFound ? "true" : "false");
  json.Raw(",");
  // The reason starts as the judgement on the record. A failed read has the system's text instead,
  // such as Permission denied, and a failed lookup also puts the function file's path before it.
  // An empty reason becomes null.
  std::string reason = record.reason;
  if (record.status == PendingRecord::kFailed) reason = state.pending_error;
  if (record.status == PendingRecord::kLookupFailed)
    reason = state.func_file + ": " + state.pending_error;
  WriteOptionalText(reason, "reason", json);
  json.Raw("}");
}

void WriteChecks(const PrinterState& state, JsonOutput& json) {
  json.Key("checks").Raw("[");
  bool first = true;
  for (const StateCheck& check : state.checks) {
    if (!first) json.Raw(",");
    first = false;
    json.Raw("{");
    if (check.kind == StateCheck::kValue) {
      json.Key("check").String(kValueCheck);
      json.Raw(",").Key("option").Text(check.option, "option");
      json.Raw(",").Key("value").Text(check.value, "value");
    } else {
      json.Key("check").String(kFormatCheck);
      json.Raw(",").Key("name").Text(check.value, "name");
      json.Raw(",").Key("width").Text(check.width, "width");
      json.Raw(",").Key("height").Text(check.height, "height");
    }
    json.Raw(",").Key("accepted").Raw(check.accepted ? "true" : "false");
    // A refused format has status 0 too, so only accepted tells whether a check passed.
    json.Raw(",").Key("status").Number(check.status);
    json.Raw(",").Key("message").Text(check.message, "message");
    json.Raw("}");
  }
  json.Raw("]");
}

}  // namespace

void AnswerCheck(const PrinterState& state, StateCheck* check) {
  if (check->kind == StateCheck::kValue) {
    // ApplyCommandParameters takes a pointer to the settings that it works on, so each check
    // starts from its own RcInfo and not from the one in state, which is const.
    RcInfo rc = state.rc;
    std::vector<std::string> args = {"ztsettings_" + state.model,
                                     std::string(kPrinterSwitch),
                                     state.printer, check->option,
                                     check->value};
    std::ostringstream report;
    check->status = ApplyCommandParameters(args, &rc, state.formats, report);
    check->accepted = check->status == 0;
    check->message = report.str();
    // Reports end with a newline that the JSON member does without. The test for empty comes first
    // because back() needs a character, and an accepted pair can leave no report at all.
    while (!check->message.empty() && check->message.back() == '\n')
      check->message.pop_back();
    return;
  }
  // The label format tool's own reading of an addition's command line.
  PaperRequest request;
  std::vector<std::string> args = {
      "ztpapertoollpr_" + state.model, std::string(kPaperToolOptions[kPrinterOption]),
      state.printer, std::string(kPaperToolOptions[kAddOption]), check->value,
      std::string(kPaperToolOptions[kWidthOption]), check->width,
      std::string(kPaperToolOptions[kHeightOption]), check->height};
  check->status = 0;
  // The name is judged first, so a check with both a bad name and a bad size reports the name. In
  // the next test the size is looked at only after ParseCommandLine has returned kAdd, since
  // request is filled by that call. The formats already in state play no part.
  if (!IsLabelName(check->value)) {
    check->message = kBadLabelName;
  } else if (ParseCommandLine(args, &request) != PaperCommand::kAdd ||
             !IsRecordableLabelSize(request.nWidth, request.nHeight)) {
    check->message = kBadLabelSize;
  } else {
    check->accepted = true;
  }
}

int LoadPrinterState(FileOps& ops, const ModelFiles& files,
                     const std::string& printer, const std::string& rc_path,
                     PrinterState* state, std::ostream& err,
                     std::chrono::milliseconds lock_wait) {
  state->model = files.model;
  state->printer = printer;
  state->rc_file = rc_path;
  state->func_file = files.func_file;
  state->rc_file_is_default = rc_path == files.rc_file;
  state->pending_file = files.pending_change;
  RcFilePlace rc_file(ops, rc_path, ::geteuid());
  // Shared, as the settings tool's listing takes it: readers never wait for
  // each other, only for a run that changes the files.
  FolderLock lock(ops);
  // Taken before the first read, and the lock object lives to the end of the function, so the
  // settings, the formats and the change record are all read under it.
  if (int result = LockPrinterFiles(
          lock, files, rc_file, FolderLock::kShared,
          WaitingNotice(kStateToolName, files.model, err), lock_wait, err);
      result != 0)
    return result;
  if (int result = ReadPrinterSettings(ops, files, rc_file,
                                       /*all_formats=*/true, {}, &state->rc,
                                       &state->formats, /*access=*/nullptr,
                                       err);
      result != 0)
    return result;
  state->custom_formats_place = HoldsCustomTapeLine(state->formats.Text());
  // As the label format tool judges the record before it replays one; a
  // user who cannot read root's record learns that it is there.
  state->pending = ReviewPendingChange(ops, files);
  // errno is turned into text here, before a later call can change it. The failure stays inside
  // the pending member: the function still returns 0, and the object is written.
  if (state->pending.status == PendingRecord::kFailed ||
      state->pending.status == PendingRecord::kLookupFailed)
    state->pending_error = std::strerror(errno);
  return 0;
}

// The helpers write their members without a comma before or after, so the commas between them are
// placed here.
void WriteStateJson(const PrinterState& state, JsonOutput& json) {
  json.Raw("{").Key("model").Text(state.model, "model");
  json.Raw(",").Key("printer").Text(state.printer, "printer");
  json.Raw(",").Key("rc_file").Text(state.rc_file, "rc_file");
  json.Raw(",").Key("rc_file_is_default")
      .Raw(state.rc_file_is_default ? "true" : "false");
  json.Raw(",").Key("function_file").Text(state.func_file, "function_file");
  json.Raw(",").Key("section").Text(state.rc.szName, "section");
  json.Raw(",");
  WriteSettings(state, json);
  json.Raw(",");
  WriteWithoutValues(state, json);
  json.Raw(",");
  WriteFormats(state, json);
  json.Raw(",").Key("custom_formats_place")
      .Raw(state.custom_formats_place ? "true" : "false");
  json.Raw(",");
  WritePending(state, json);
  json.Raw(",");
  WriteChecks(state, json);
  json.Raw("}\n");
}

int RunStateTool(const std::vector<std::string>& args, const std::string& root,
                 FileOps& ops, int out, std::ostream& err,
                 std::chrono::milliseconds lock_wait) {
  // Without a separator this stays at the vector's size, and ParseChecks then gets an index one
  // past it, which it takes as no checks.
  std::size_t positional = args.size();
  // The search begins after the printer, so -- in the place of the model or the printer is an
  // ordinary argument. For ztstate kv350e X -- value -copy 7, positional is 3 and the checks begin
  // at 4.
  for (std::size_t i = kMinArgs; i < args.size(); ++i) {
    if (args[i] == kChecksSeparator) {
      positional = i;
      break;
    }
  }
  std::vector<StateCheck> checks;
  if (positional < kMinArgs || positional > kMaxArgs ||
      !ParseChecks(args, positional + 1, &checks)) {
    err << kUsage;
    err.flush();
    return kStateUsageError;
  }
  const Model* model = FindModelByShortName(args[kModelArg]);
  if (model == nullptr)
    return ReportError(err, ERR_MODEL_NOT_SUPPORTED, args[kModelArg]);
  ModelFiles files = FilesOf(root, model->short_name);
  std::string rc_path =
      positional > kRcFileArg ? args[kRcFileArg] : files.rc_file;
  PrinterState state;
  if (int result =
          LoadPrinterState(ops, files, args[kPrinterArg], rc_path, &state, err,
                           lock_wait);
      result != 0)
    return result;
  // The answers need the loaded settings, so they follow LoadPrinterState. A refused check does
  // not change the exit status.
  state.checks = std::move(checks);
  for (StateCheck& check : state.checks) AnswerCheck(state, &check);
  // The object goes out only once it is whole.
  StagedOutput staged(ops);
  {
    // The block ends the writer's life before staged is asked for errors, so whatever its
    // destructor does is counted too.
    JsonOutput json(staged);
    WriteStateJson(state, json);
  }
  if (staged.failed()) {
    err << kStateToolName << ": cannot hold the output in "
        << StagedOutput::kStagingFolder << ": "
        << std::strerror(staged.errno_value()) << "\n";
  } else if (staged.CopyTo(out) < 0) {
    err << kStateToolName << ": cannot write to standard output: "
        << std::strerror(errno) << "\n";
  } else {
    // Only a complete copy returns here; both error branches go on to the flush and share one exit
    // status.
    return 0;
  }
  err.flush();
  return ERR_OPEN_FILE;
}

}  // namespace zt
