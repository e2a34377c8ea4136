#include "common/model.h"

#include <array>

namespace zt {
namespace {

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

std::string ModelFolder(std::string_view root, std::string_view model) {
  std::string path(root);
  path += model;
  return path;
}

}  // namespace

const Model* FindModel(std::string_view program_name, TokenOrder order) {
  const auto& indices =
      order == TokenOrder::kSettingsTool ? kSettingsOrder : kPaperToolOrder;
  for (int index : indices) {
    if (program_name.find(kModels[index].token) != std::string_view::npos)
      return &kModels[index];
  }
  return nullptr;
}

std::string DisplayName(std::string_view short_name) {
  for (const Model& model : kModels) {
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

std::string InfFolderPath(std::string_view root, std::string_view model) {
  return ModelFolder(root, model).append("/inf");
}

std::string FuncFilePath(std::string_view root, std::string_view model) {
  std::string path = ModelFolder(root, model);
  return path.append("/inf/zt").append(model).append("func");
}

std::string RcFilePath(std::string_view root, std::string_view model) {
  std::string path = ModelFolder(root, model);
  return path.append("/inf/zt").append(model).append("rc");
}

std::string PaperInfPath(std::string_view root, std::string_view model) {
  std::string path = ModelFolder(root, model);
  return path.append("/inf/paperinf").append(model);
}

std::string ImagingAreaPath(std::string_view root, std::string_view model) {
  return ModelFolder(root, model).append("/inf/ImagingArea");
}

std::string PaperToolPath(std::string_view root, std::string_view model) {
  return ModelFolder(root, model).append("/lpd/ztpapertoolcups");
}

std::string PendingChangePath(std::string_view root, std::string_view model) {
  return ModelFolder(root, model).append("/inf/ztpapertoollpr.pending");
}

}  // namespace zt
