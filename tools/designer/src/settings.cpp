/*
 * Holds the settings file as two lists: the recent files, and the other lines as read. Load fills
 * both, Packages picks its entries out of the kept lines at each call, and AddRecentFile changes
 * memory until Save writes the file anew.
 */
#include "settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "files.h"
#include "vcl/stream.h"

namespace designer {

namespace {

constexpr std::string_view kPackage = "package=";
constexpr std::string_view kRecent = "recent=";

// Makes dir and the directories above it that are missing.
void MakeDirectories(const std::string& dir) {
  // The search starts at 1 to step over a leading slash: "/a/b" tries "/a", then "/a/b" when no
  // slash is left.
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      throw vcl::EFCreateError(vcl::Format(vcl::res::SFCreateError, part));
    if (slash == std::string::npos) return;
  }
}

}  // namespace

std::string TSettings::DefaultFileName() {
  std::string base;
  // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    base = std::string(home) + "/.config";
  else
    base = ".config";
  return base + "/morvane-designer/settings";
}

void TSettings::Load(const std::string& fileName) {
  // Filled as locals and moved into the members at the end, so a read that throws leaves the old
  // settings.
  std::vector<std::string> lines, recent;
  struct stat st {};
  // A stat failure other than a missing path goes on to the read, which then reports it.
  if (::stat(fileName.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
    const std::string text = ReadWholeFile(fileName);
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // CRLF files are accepted; Save writes them back with plain newlines.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.starts_with(kRecent)) {
        const std::string path = line.substr(kRecent.size());
        // The first of two equal paths stays, being the more recent.
        if (!path.empty() && std::find(recent.begin(), recent.end(), path) == recent.end() &&
            recent.size() < kMaxRecentFiles)
          recent.push_back(path);
      } else {
        lines.push_back(line);
      }
      start = end + 1;
    }
  }
  fileName_ = fileName;
  lines_ = std::move(lines);
  recent_ = std::move(recent);
}

void TSettings::Save() const {
  if (fileName_.empty()) return;
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  // Recent files end up after the other lines, wherever they stood before.
  for (const std::string& path : recent_) text += std::string(kRecent) + path + "\n";
  const size_t slash = fileName_.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(fileName_.substr(0, slash));
  WriteWholeFile(fileName_, text);
}

std::vector<std::string> TSettings::Packages() const {
  std::vector<std::string> packages;
  // An entry with nothing after "package=" is skipped here but kept in the file.
  for (const std::string& line : lines_)
    if (line.starts_with(kPackage) && line.size() > kPackage.size())
      packages.push_back(line.substr(kPackage.size()));
  return packages;
}

std::vector<std::string> TSettings::RecentFiles() const { return recent_; }

void TSettings::AddRecentFile(const std::string& path) {
  if (path.empty()) return;
  // Erasing first makes a known path move instead of repeat: a, b, c with b added becomes b, a, c.
  // A ninth path pushes out the last.
  std::erase(recent_, path);
  recent_.insert(recent_.begin(), path);
  if (recent_.size() > kMaxRecentFiles) recent_.resize(kMaxRecentFiles);
}

}  // namespace designer
