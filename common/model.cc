// SPDX-License-Identifier: Apache-2.0
#include "common/model.h"

#include "filesafety/file_ops.h"

#include <array>

namespace zt {
namespace {

// The model list. Every other copy (the build's, the Ansible collection's,
// the JSON schema's, the README's and the man pages') names these models in
// this order; tests/model_list_test.py fails on one that differs.
constexpr std::array<Model, 7> kModels = {{
    {"130", "kv130", ""},
    {"150", "kv150", ""},
    {"170", "kv170", ""},
    {"260", "kv260gs", ""},
    {"340", "kv340", "KV340"},
    {"350", "kv350e", "KV350E"},
    {"370", "kv370ecu", "KV370ECU"},
}};

// Indices into kModels in the order each program tries the tokens.
constexpr std::array<int, 7> kSettingsOrder = {0, 1, 3, 2, 4, 5, 6};
constexpr std::array<int, 7> kPaperToolOrder = {0, 1, 2, 3, 4, 5, 6};

}  // namespace

const Model* FindModel(std::string_view program_name, TokenOrder order) {
  const auto& indices =
      order == TokenOrder::kSettingsTool ? kSettingsOrder : kPaperToolOrder;
  // The order of the tokens decides, not their place in the name: for "kv170/ztsettings_kv260gs"
  // the settings tool reaches 260 first, the paper tool 170.
  for (int index : indices) {
    if (program_name.find(kModels[index].token) != std::string_view::npos)
      return &kModels[index];
  }
  return nullptr;
}

const Model* FindModelByShortName(std::string_view short_name) {
  for (const Model& model : kModels)
    if (short_name == model.short_name) return &model;
  return nullptr;
}

std::string DisplayName(std::string_view short_name) {
  for (const Model& model : kModels) {
    // Models with an empty display name are passed over, so a name that matches just one of those
    // falls through to the "" at the end.
    if (*model.display_name != '\0' &&
        short_name.find(model.short_name) != std::string_view::npos)
      return model.display_name;
  }
  return "";
}

std::string InvalidProgramNameMessage(std::string_view program_name) {
  std::string message(program_name);
  message += " is invalid.\n\n";
  return message;
}

ModelFiles FilesOf(std::string_view root, std::string_view model) {
  // No separator is put between root and model; an empty root gives relative paths such as
  // kv350e/inf.
  const std::string folder = std::string(root).append(model);
  const std::string inf = folder + "/inf";
  const std::string name(model);
  return ModelFiles{
      .model = name,
      .inf_folder = inf,
      .func_file = inf + "/zt" + name + "func",
      .rc_file = inf + "/zt" + name + "rc",
      .paper_inf = inf + "/paperinf" + name,
      .imaging_area = inf + "/ImagingArea",
      .pending_change = inf + "/ztpapertoollpr.pending",
      .paper_tool = folder + "/lpd/ztpapertoolcups",
  };
}

std::vector<std::string> ModelTempPaths(const ModelFiles& files) {
  return {TempPathFor(files.func_file), TempPathFor(files.rc_file),
          TempPathFor(files.paper_inf), TempPathFor(files.imaging_area),
          TempPathFor(files.pending_change)};
}

}  // namespace zt
