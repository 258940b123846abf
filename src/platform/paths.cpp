/*
 * Plain string helpers for the program's "/"-separated paths: splitting at the last "/" or ".",
 * joining a folder with a relative path, and making a name read from an image into a single
 * component. Only AbsoluteNormalPath goes beyond string work: std::filesystem::absolute resolves a
 * relative path against the current folder.
 */
#include "platform/paths.h"

#include <filesystem>

namespace veskar::platform {

std::string SafeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '/' || c == '\\') c = '_';
  }
  // Only a whole "." or ".." is changed, because as a component these would name the folder itself
  // or its parent; a name such as "..x" is kept as it is.
  if (out == "." || out == "..") out.insert(out.begin(), '_');
  return out;
}

std::string FolderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  // A bare "a.txt" lies in the current folder. For "/x" the slash is at 0, so the result is "".
  if (slash == std::string_view::npos) return ".";
  return std::string(path.substr(0, slash));
}

std::string FileNamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  // A dot before the last separator belongs to a folder name. So "x.hs/file" has no extension,
  // while "dump.hs.bin" gives ".bin".
  if (path.find_first_of("/\\", dot) != std::string_view::npos) return "";
  return std::string(path.substr(dot));
}

std::string JoinPath(std::string_view folder, std::string_view relative) {
  std::string out(folder);
  // The folder is taken as given, with no check for an empty folder or a trailing "/". Example:
  // JoinPath("out", "c\\x.txt") gives "out/c/x.txt".
  out += '/';
  for (char c : relative) out += c == '\\' ? '/' : c;
  return out;
}

std::string AbsoluteNormalPath(std::string_view path) {
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path));
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace veskar::platform
