// SPDX-License-Identifier: Apache-2.0
#include "state/state.h"

#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstring>

#include "common/label_format.h"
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

constexpr std::string_view kUsage =
    "Usage: ztstate <model> <printer> [<rc file>]\n";

// The key of a setting in the object: its option without the dash.
std::string_view SettingKey(const ParamItem& item) {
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

void WriteRange(const ParamItem& item, JsonOutput& json) {
  json.Key("kind").String("range");
  json.Raw(",").Key("value").Number(item.nValue);
  json.Raw(",").Key("min").Number(item.nMin);
  json.Raw(",").Key("max").Number(item.nMax);
}

void WriteAllowed(const ParamItem& item, JsonOutput& json) {
  json.Raw(",").Key("allowed").Raw("[");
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
    if (MediaOptionSelects(state, custom))
      json.Text(state.formats.Entry(custom).szName, "value");
    else
      json.Raw("null");
  } else if (index == kMediaSizeIndex) {
    json.String(state.rc.szMediaSize);
  } else if (item.nSelect >= 0 && item.nSelect < item.nValueCount) {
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
  if (size)
    json.Number(*size);
  else
    json.Raw("null");
}

void WriteFormats(const PrinterState& state, JsonOutput& json) {
  // The first bytes of the listed sizes (0 for an empty one): a name that
  // begins with another is none of them.
  const ParamItem& sizes = state.rc.pItems[kMediaSizeIndex];
  std::bitset<256> listed_first;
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
    WriteSize(IdWidth(entry.szId), json);
    json.Raw(",").Key("height");
    WriteSize(IdHeight(entry.szId), json);
    json.Raw(",").Key("selectable").Raw(selectable ? "true" : "false");
    json.Raw("}");
  }
  json.Raw("]");
}

}  // namespace

int LoadPrinterState(FileOps& ops, const ModelFiles& files,
                     const std::string& printer, const std::string& rc_path,
                     PrinterState* state, std::ostream& err,
                     std::chrono::milliseconds lock_wait) {
  state->model = files.model;
  state->printer = printer;
  state->rc_file = rc_path;
  RcFilePlace rc_file(ops, rc_path, ::geteuid());
  // Shared, as the settings tool's listing takes it: readers never wait for
  // each other, only for a run that changes the files.
  FolderLock lock(ops);
  if (int result = LockPrinterFiles(
          lock, files, rc_file, FolderLock::kShared,
          WaitingNotice(kStateToolName, files.model, err), lock_wait, err);
      result != 0)
    return result;
  return ReadPrinterSettings(ops, files, rc_file, /*all_formats=*/true, {},
                             &state->rc, &state->formats, /*access=*/nullptr,
                             err);
}

void WriteStateJson(const PrinterState& state, JsonOutput& json) {
  json.Raw("{").Key("model").Text(state.model, "model");
  json.Raw(",").Key("printer").Text(state.printer, "printer");
  json.Raw(",").Key("rc_file").Text(state.rc_file, "rc_file");
  json.Raw(",").Key("section").Text(state.rc.szName, "section");
  json.Raw(",");
  WriteSettings(state, json);
  json.Raw(",");
  WriteFormats(state, json);
  json.Raw("}\n");
}

int RunStateTool(const std::vector<std::string>& args, const std::string& root,
                 FileOps& ops, int out, std::ostream& err,
                 std::chrono::milliseconds lock_wait) {
  if (args.size() < kMinArgs || args.size() > kMaxArgs) {
    err << kUsage;
    err.flush();
    return kStateUsageError;
  }
  const Model* model = FindModelByShortName(args[kModelArg]);
  if (model == nullptr)
    return ReportError(err, ERR_MODEL_NOT_SUPPORTED, args[kModelArg]);
  ModelFiles files = FilesOf(root, model->short_name);
  std::string rc_path =
      args.size() > kRcFileArg ? args[kRcFileArg] : files.rc_file;
  PrinterState state;
  if (int result =
          LoadPrinterState(ops, files, args[kPrinterArg], rc_path, &state, err,
                           lock_wait);
      result != 0)
    return result;
  // The object goes out only once it is whole.
  StagedOutput staged(ops);
  {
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
    return 0;
  }
  err.flush();
  return ERR_OPEN_FILE;
}

}  // namespace zt
