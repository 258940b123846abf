#pragma once

#include <string>
#include <string_view>

namespace veskar::platform {

// Paths that the program builds use "/" alone as their separator.

// A name taken from an image or dump, made fit to be one path component:
// "/" and "\" become "_", and "." or ".." gain a leading "_".
std::string SafeName(std::string_view name);

// The part of a path before its last "/" ("." when it has none).
std::string FolderOf(std::string_view path);

// The text after the last "/" of a path (the whole path when it has none).
std::string FileNamePart(std::string_view path);

// From the last "." to the end, when no "/" or "\" follows that dot; else "".
std::string ExtensionOf(std::string_view path);

// folder + "/" + relative, with each "\" of `relative` turned into "/".
std::string JoinPath(std::string_view folder, std::string_view relative);

// Absolute and lexically normal, without a trailing "/" (except for "/").
std::string AbsoluteNormalPath(std::string_view path);

}  // namespace veskar::platform
