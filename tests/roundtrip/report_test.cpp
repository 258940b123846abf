// The documents `veskar --report --dfxml` writes, read back: the report names
// every file of the extracted tree with its size and SHA-256, every run of a
// file points at bytes of the image equal to the file's own, the DFXML file
// names the same files with the same facts, and the summary counts them.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "evidence/job_record.h"
#include "evidence/sha256.h"
#include "roundtrip_support.h"
#include "temp_dir.h"

namespace veskar::roundtrip {
namespace {

using nlohmann::json;

// What both documents say of one file.
struct Facts {
  // Both readers fill these fields the same way, so one file's facts from the report and from the
  // DFXML compare with the defaulted ==.
  std::uint64_t size = 0;
  std::string sha256;
  // Each run is built as {offset in the file, offset in the image, length}, in the order the
  // document lists them. Runs compare in order, so a reordered list counts as a difference.
  std::vector<evidence::ByteRun> runs;

  bool operator==(const Facts&) const = default;
};
using FactsByPath = std::map<std::string, Facts>;

std::string TextOf(const std::string& path) {
  const testing::Bytes bytes = testing::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// json::at throws when a key is missing, so a report without a field ends the test with an
// exception instead of yielding zeros. For a duplicate path, emplace keeps the first entry.
FactsByPath FactsOfReport(const json& job) {
  FactsByPath files;
  for (const json& file : job.at("files")) {
    Facts facts{file.at("size"), file.at("sha256"), {}};
    for (const json& run : file.at("runs")) {
      facts.runs.push_back({run.at("file_offset"), run.at("offset"), run.at("length")});
    }
    files.emplace(file.at("path"), std::move(facts));
  }
  return files;
}

// xmlNodeGetContent allocates the joined text of the element and its descendants, which xmlFree
// releases. A null result reads as "".
std::string TextOf(const xmlNode* element) {
  std::unique_ptr<xmlChar, void (*)(void*)> text(xmlNodeGetContent(element), xmlFree);
  return text ? reinterpret_cast<const char*>(text.get()) : "";
}

// A missing attribute counts as 0, while text that is not a number makes stoull throw.
std::uint64_t NumberAttribute(const xmlNode* element, const char* name) {
  std::unique_ptr<xmlChar, void (*)(void*)> text(
      xmlGetProp(element, reinterpret_cast<const xmlChar*>(name)), xmlFree);
  return text ? std::stoull(reinterpret_cast<const char*>(text.get())) : 0;
}

// Text, comment and other non-element nodes never match, whatever their name.
bool Named(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && reinterpret_cast<const char*>(node->name) == name;
}

// `path` is only set when a <filename> child exists. If a child appears more than once, its last
// occurrence wins. Only <byte_run> children inside <byte_runs> become runs.
Facts FactsOfFileObject(const xmlNode* object, std::string& path) {
  Facts facts;
  for (const xmlNode* child = object->children; child != nullptr; child = child->next) {
    if (Named(child, "filename")) path = TextOf(child);
    if (Named(child, "filesize")) facts.size = std::stoull(TextOf(child));
    if (Named(child, "hashdigest")) facts.sha256 = TextOf(child);
    if (!Named(child, "byte_runs")) continue;
    for (const xmlNode* run = child->children; run != nullptr; run = run->next) {
      if (!Named(run, "byte_run")) continue;
      facts.runs.push_back({NumberAttribute(run, "file_offset"), NumberAttribute(run, "img_offset"),
                            NumberAttribute(run, "len")});
    }
  }
  return facts;
}

// Every <fileobject> of the DFXML file; empty when it is not well-formed.
FactsByPath FactsOfDfxml(const std::string& path) {
  // XML_PARSE_NONET stops libxml2 from fetching anything over the network while parsing.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
      xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc);
  FactsByPath files;
  if (!document) return files;
  const xmlNode* root = xmlDocGetRootElement(document.get());
  // Only fileobjects directly under a <volume> directly under the root are read.
  for (const xmlNode* volume = root->children; volume != nullptr; volume = volume->next) {
    if (!Named(volume, "volume")) continue;
    for (const xmlNode* object = volume->children; object != nullptr; object = object->next) {
      if (!Named(object, "fileobject")) continue;
      std::string name;
      Facts facts = FactsOfFileObject(object, name);
      files.emplace(name, std::move(facts));
    }
  }
  return files;
}

// Runs must ascend by file offset without overlapping, and each run must lie inside both the file
// and the image. For example, runs {0, 4096, 100} then {100, 8192, 50} move `end` to 100 and then
// to 150.
void ExpectRunsMatchTheImage(const std::string& path, const Facts& facts,
                             const testing::Bytes& bytes, const testing::Bytes& image) {
  std::uint64_t end = 0;
  for (const evidence::ByteRun& run : facts.runs) {
    EXPECT_GE(run.fileOffset, end) << path << ": runs out of order";
    // These bounds checks come before std::equal so a bad run never reads past either vector.
    // ASSERT returns from this helper only.
    ASSERT_LE(run.fileOffset + run.length, bytes.size()) << path;
    ASSERT_LE(run.offset + run.length, image.size()) << path;
    EXPECT_TRUE(std::equal(bytes.begin() + run.fileOffset,
                           bytes.begin() + run.fileOffset + run.length, image.begin() + run.offset))
        << path << " at " << run.fileOffset;
    end = run.fileOffset + run.length;
  }
}

// The "files" count of the trace's summary event.
std::uint64_t SummarisedFiles(const std::string& trace) {
  // Each line of the trace is one JSON event, and a malformed line makes json::parse throw. The
  // first summary event found supplies the count.
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const json event = json::parse(line);
    if (event.contains("summary")) return event["summary"].at("files");
  }
  ADD_FAILURE() << "no summary in the trace";
  return 0;
}

TEST(Report, NamesEveryFileLeftAndItsRunsPointAtEqualImageBytes) {
  for (std::uint64_t seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::TempDir dir;
    WriteRandomImage(dir / "phone.smg", seed);
    // One run writes the report, the DFXML and the trace together, so all three describe the same
    // extraction.
    const CliRun run = RunVeskar({"-q", "--save-all", "--report", dir / "report.json", "--dfxml",
                                  dir / "report.xml", "--trace", dir / "trace.jsonl", "-o",
                                  dir / "out", dir / "phone.smg"});
    ASSERT_EQ(run.status, 0) << run.err;
    const testing::Bytes image = testing::ReadFileBytes(dir / "phone.smg");
    const json report = json::parse(TextOf(dir / "report.json"));
    ASSERT_EQ(report.at("jobs").size(), 1u);
    const json& job = report["jobs"][0];
    EXPECT_EQ(job.at("sha256"), evidence::ToHex(evidence::Sha256Of(image)));
    EXPECT_EQ(job.at("size"), image.size());

    std::map<std::string, testing::Bytes> onDisk;
    // Paths ending in '/' are folders and carry no bytes.
    for (auto& [path, bytes] : testing::TreeOf(dir / "out")) {
      if (!path.ends_with('/')) onDisk.emplace(path, std::move(bytes));
    }
    const FactsByPath files = FactsOfReport(job);
    std::map<std::string, testing::Bytes> named;
    bool anyRun = false;
    for (const auto& [path, facts] : files) {
      const testing::Bytes bytes = testing::ReadFileBytes(dir / ("out/" + path));
      named.emplace(path, bytes);
      EXPECT_EQ(facts.size, bytes.size()) << path;
      EXPECT_EQ(facts.sha256, evidence::ToHex(evidence::Sha256Of(bytes))) << path;
      ExpectRunsMatchTheImage(path, facts, bytes, image);
      anyRun = anyRun || !facts.runs.empty();
    }
    // This shows that the report names exactly the files left on disk, no more and no fewer.
    EXPECT_EQ(named, onDisk);
    // At least one run must exist, or ExpectRunsMatchTheImage would have checked nothing.
    EXPECT_TRUE(anyRun);
    EXPECT_EQ(FactsOfDfxml(dir / "report.xml"), files);
    EXPECT_EQ(SummarisedFiles(TextOf(dir / "trace.jsonl")), onDisk.size());
  }
}

}  // namespace
}  // namespace veskar::roundtrip
