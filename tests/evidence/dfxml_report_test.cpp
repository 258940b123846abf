/*
 * Checks the DFXML text that DfxmlReport builds from the shared two-job fixture in two ways. The
 * first test compares the whole document, so element order, indentation and escaping are all fixed
 * at once. The second test fills names, the command line and an input path with awkward bytes,
 * writes the result to a temporary file and asks the external xmllint tool to parse it. That test
 * is skipped when xmllint cannot be found.
 */
#include "evidence/dfxml_report.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "report_fixture.h"
#include "temp_dir.h"

namespace veskar::evidence {
namespace {

// Digests are built with ToHex from the fixture's raw values. The hs job has no input hash and no
// files, yet it still gets a volume. In the second name, the quote, ampersand and angle brackets
// become entities, the invalid byte becomes U+FFFD and the carriage return becomes &#13;. Only the
// second file carries an inode.
TEST(DfxmlReport, FollowsTheSchemasElementOrder) {
  const RunRecord run = TwoJobRun();
  const std::string xml = DfxmlReport(run);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<dfxml xmlns=\"http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" version=\"1.0\">\n"
      "  <metadata>\n"
      "    <dc:type>File Extraction</dc:type>\n"
      "  </metadata>\n"
      "  <creator>\n"
      "    <program>veskar</program>\n"
      "    <version>0.4</version>\n"
      "    <execution_environment>\n"
      "      <command_line>veskar --report r.json -o /out phone.smg dump.hs</command_line>\n"
      "    </execution_environment>\n"
      "  </creator>\n"
      "  <source>\n"
      "    <image_filename>/in/phone.smg</image_filename>\n"
      "    <hashdigest type=\"sha256\">" +
      ToHex(*run.jobs[0].sha256) +
      "</hashdigest>\n"
      "    <image_filename>/in/dump.hs</image_filename>\n"
      "  </source>\n"
      "  <volume offset=\"0\">\n"
      "    <ftype_str>image</ftype_str>\n"
      "    <fileobject>\n"
      "      <filename>c/mobile/a.txt</filename>\n"
      "      <name_type>r</name_type>\n"
      "      <filesize>5</filesize>\n"
      "      <byte_runs>\n"
      "        <byte_run file_offset=\"0\" img_offset=\"4096\" len=\"5\"/>\n"
      "      </byte_runs>\n"
      "      <hashdigest type=\"sha256\">" +
      ToHex(run.jobs[0].files[0].sha256) +
      "</hashdigest>\n"
      "    </fileobject>\n"
      "    <fileobject>\n"
      "      <filename>a/mobile/&quot;q&quot; &amp; &lt;b&gt;\xEF\xBF\xBD&#13;.txt</filename>\n"
      "      <name_type>r</name_type>\n"
      "      <filesize>12</filesize>\n"
      "      <inode>7</inode>\n"
      "      <byte_runs>\n"
      "        <byte_run file_offset=\"0\" img_offset=\"400000\" len=\"8\"/>\n"
      "        <byte_run file_offset=\"8\" img_offset=\"500000\" len=\"2\"/>\n"
      "      </byte_runs>\n"
      "      <hashdigest type=\"sha256\">" +
      ToHex(run.jobs[0].files[1].sha256) +
      "</hashdigest>\n"
      "    </fileobject>\n"
      "  </volume>\n"
      "  <volume offset=\"0\">\n"
      "    <ftype_str>hs</ftype_str>\n"
      "  </volume>\n"
      "</dfxml>\n";
  EXPECT_EQ(xml, expected);
}

bool HaveXmllint() {
  // The shell's command -v exits with status 0 only when the tool is found on the path.
  return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

TEST(DfxmlReport, IsWellFormedWhateverTheNamesHold) {
  if (!HaveXmllint()) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  RunRecord run = TwoJobRun();
  // The explicit length keeps a control byte and a CDATA end marker in the command line.
  run.commandLine = std::string("veskar \x01 ]]> --x \xFF", 16);
  std::string every;
  // Every byte value from 0 to 255 goes into one path, control and invalid UTF-8 bytes included.
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  run.jobs[0].files[0].path = every;
  // The explicit length of 10 keeps the embedded NUL, which a C-string constructor would stop at.
  run.jobs[0].input = std::string("/in/\0\x1B&#0;", 10);

  testing::TempDir dir;
  testing::WriteFileBytes(dir / "report.xml", testing::BytesOf(DfxmlReport(run)));
  const std::string command = "xmllint --noout '" + (dir / "report.xml") + "' 2>&1";
  // A return of 0 means xmllint parsed the file without error.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace veskar::evidence
