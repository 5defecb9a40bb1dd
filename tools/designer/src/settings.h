// The designer's settings: a small text file of "key=value" lines.
//
//   package=PATH   a package to load (a path, or a name looked for on the package search path);
//                  in order, used when no --package is given
//   recent=PATH    a recently opened or saved form, most recent first
//
// Blank lines, "#" comments and lines the designer does not know are kept as they are.
#pragma once

#include <string>
#include <vector>

namespace designer {

class TSettings {
 public:
  static constexpr size_t kMaxRecentFiles = 8;

  // $XDG_CONFIG_HOME/morvane-designer/settings, else ~/.config/morvane-designer/settings.
  static std::string DefaultFileName();

  // Reads fileName (one that does not exist, nor its directory, gives empty settings) and keeps
  // the name for Save. Raises the host's stream errors for a file that cannot be read; nothing
  // is changed then, and settings never loaded are never saved (over a file that may hold
  // more).
  void Load(const std::string& fileName);
  // Writes the settings atomically to the file they were loaded from, making its directory;
  // nothing when none was loaded. Raises the host's stream errors; the old file is then intact.
  void Save() const;

  const std::string& FileName() const noexcept { return fileName_; }
  std::vector<std::string> Packages() const;
  std::vector<std::string> RecentFiles() const;
  // Puts path first among the recent files (once), keeping at most kMaxRecentFiles.
  void AddRecentFile(const std::string& path);

 private:
  std::string fileName_;
  std::vector<std::string> lines_;  // every line but the recent files, as read
  std::vector<std::string> recent_;
};

}  // namespace designer
