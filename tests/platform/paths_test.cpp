/*
 * Checks the path helpers against tables of inputs and expected results. Each loop streams its
 * input with a failed check, so the message names the case. The tables show that SafeName turns
 * both slash kinds into '_'. FolderOf, FileNamePart and ExtensionOf split only at '/': in
 * "a\\b\\c" a backslash is an ordinary character.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace veskar::platform {
namespace {

struct Pair {
  std::string in;
  std::string out;
};

// "." and ".." get a leading '_' so that they no longer name the folder itself or its parent.
// "...", " .." and "._" stay as they are. Colons, non-ASCII bytes and the empty name pass through
// unchanged.
TEST(SafeName, KeepsEveryNameOneComponentInsideItsFolder) {
  const Pair cases[] = {
      {"a.txt", "a.txt"}, {"", ""},        {".", "_."},  {"..", "_.."},          {"...", "..."},
      {"a/b", "a_b"},     {"a\\b", "a_b"}, {"/", "_"},   {"../x", ".._x"},       {"..\\", ".._"},
      {"x:y", "x:y"},     {" ..", " .."},  {"._", "._"}, {"caf\xE9", "caf\xE9"},
  };
  // The input is quoted so that an empty name or one that starts with a space is visible in a
  // failure.
  for (const Pair& c : cases) EXPECT_EQ(SafeName(c.in), c.out) << "'" << c.in << "'";
}

TEST(Paths, FolderOf) {
  // A name directly under the root yields "" rather than "/". A name without any '/' yields ".",
  // and a trailing '/' drops only that slash.
  const Pair cases[] = {{"/img/phone.smg", "/img"},
                        {"phone.smg", "."},
                        {"/phone.smg", ""},
                        {"/a/b/", "/a/b"},
                        {"a\\b\\c", "."}};
  for (const Pair& c : cases) EXPECT_EQ(FolderOf(c.in), c.out) << c.in;
}

TEST(Paths, FileNamePart) {
  // A trailing '/' leaves an empty name, and ':' and '\\' count as part of the name.
  const Pair cases[] = {{"/out/Phone/a.txt1", "a.txt1"},
                        {"a.txt", "a.txt"},
                        {"/out/Phone/", ""},
                        {"/out/c:x", "c:x"},
                        {"/out/a\\b", "a\\b"}};
  for (const Pair& c : cases) EXPECT_EQ(FileNamePart(c.in), c.out) << c.in;
}

TEST(Paths, ExtensionOf) {
  // The extension starts at the last dot of the part after the last '/', keeping its case. A dot
  // in a folder name does not count. ".hidden" counts whole as an extension, and a trailing dot
  // gives ".".
  const Pair cases[] = {
      {"/img/phone.smg", ".smg"},   {"/img/dump.hs", ".hs"},     {"/img/dump.HS", ".HS"},
      {"/img/dump.hs.bin", ".bin"}, {"/img/x.hs/file", ""},      {"x.hs\\file", ""},
      {"/img/noext", ""},           {"/img/.hidden", ".hidden"}, {"/img/name.", "."},
      {"/img/a:b.c", ".c"},         {"/img/a.b:c", ".b:c"},
  };
  for (const Pair& c : cases) EXPECT_EQ(ExtensionOf(c.in), c.out) << c.in;
}

// Only the relative part's backslashes become '/'; the base is kept as given. An empty relative
// part still adds the separator.
TEST(Paths, JoinPathTurnsBackslashesOfTheRelativePart) {
  EXPECT_EQ(JoinPath("/out", "c\\mobile\\audio"), "/out/c/mobile/audio");
  EXPECT_EQ(JoinPath("/out", "c\\mobile\\licenses\\picture\\"), "/out/c/mobile/licenses/picture/");
  EXPECT_EQ(JoinPath("/o\\ut", "Phone"), "/o\\ut/Phone");
  EXPECT_EQ(JoinPath("/out", ""), "/out/");
}

TEST(Paths, AbsoluteNormalPath) {
  EXPECT_EQ(AbsoluteNormalPath("/a/./b/../c/"), "/a/c");
  EXPECT_EQ(AbsoluteNormalPath("/"), "/");
  EXPECT_EQ(AbsoluteNormalPath("//a//b"), "/a/b");
  // A relative input comes back absolute; only its first character is checked.
  EXPECT_EQ(AbsoluteNormalPath("x").front(), '/');
}

}  // namespace
}  // namespace veskar::platform
