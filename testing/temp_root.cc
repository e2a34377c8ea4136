// SPDX-License-Identifier: Apache-2.0
#include "testing/temp_root.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zt::testing {

namespace fs = std::filesystem;

TempRoot::TempRoot() {
  std::string pattern = (fs::temp_directory_path() / "kelpra-test-XXXXXX");
  // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  // The closing slash lets the other methods simply append a relative path.
  path_ = pattern + "/";
}

TempRoot::~TempRoot() {
  // Errors are collected here and dropped, since a destructor must not throw.
  std::error_code ignored;
  // Folders a test made read-only must be writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, and so would the permission change, which could then reach a
    // folder outside the root; hence the second test. A folder is made accessible before the
    // iterator steps into it.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                      ignored);
  }
  fs::remove_all(path_, ignored);
}

void TempRoot::Write(const std::string& relative, const std::string& content,
                     mode_t mode) const {
  fs::path file = path_ + relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the stream, so the check below also catches a write that fails only at that
  // point.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  // Set explicitly, so that the umask does not narrow `mode`.
  fs::permissions(file, static_cast<fs::perms>(mode));
}

std::string TempRoot::Read(const std::string& relative) const {
  std::ifstream in(path_ + relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path_ + relative);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempRoot::Exists(const std::string& relative) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat((path_ + relative).c_str(), &st) == 0;
}

mode_t TempRoot::Mode(const std::string& relative) const {
  struct stat st;
  if (::stat((path_ + relative).c_str(), &st) != 0)
    throw std::runtime_error("cannot stat " + path_ + relative);
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  return st.st_mode & 07777;
}

std::vector<std::string> TempRoot::List(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_ + relative))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// An entry without a value is skipped, so a file already at its path stays.
void WriteDriverFiles(const TempRoot& root, const DriverFiles& files) {
  for (const auto& [path, content] : DriverFilePaths(files))
    if (content->has_value()) root.Write(path, **content);
}

DriverFiles ReadDriverFiles(const TempRoot& root) {
  DriverFiles files;
  // Content is stored through the pointers into `files`; a missing file leaves its entry
  // untouched.
  for (const auto& [path, content] : DriverFilePaths(files))
    if (root.Exists(path)) *content = root.Read(path);
  return files;
}

std::vector<std::string> TempFilesLeft(const TempRoot& root) {
  std::vector<std::string> temps;
  // Looks only at names directly in this folder, and List() throws when the folder is missing.
  for (const std::string& name : root.List("kv350e/inf"))
    if (name.ends_with(".$$$")) temps.push_back(name);
  return temps;
}

}  // namespace zt::testing
