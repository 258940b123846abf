/*
 * Covers three helpers of the job record. AppendRun merges byte runs. Summarise turns a job into
 * counts. The name functions map enum values to the strings the reports use.
 */
#include "evidence/job_record.h"

#include <gtest/gtest.h>

namespace veskar::evidence {
namespace {

TEST(AppendRun, JoinsOnlyRunsThatContinueInBothFileAndInput) {
  std::vector<ByteRun> runs;
  // Each run is file offset, input offset and length. A run is merged only when 0 + 10 = 10 and
  // 100 + 10 = 110 both line up with the previous run.
  AppendRun(runs, {0, 100, 10});
  AppendRun(runs, {10, 110, 5});  // continues both: joined
  AppendRun(runs, {15, 200, 5});  // continues the file only
  AppendRun(runs, {25, 205, 5});  // continues the input only (a hole of padding before it)
  AppendRun(runs, {30, 210, 0});  // empty: nothing
  EXPECT_EQ(runs, (std::vector<ByteRun>{{0, 100, 15}, {15, 200, 5}, {25, 205, 5}}));
}

TEST(Summarise, CountsFilesBytesSourcesAndWarnings) {
  JobRecord job;
  job.warnings = {"one", "two"};
  // Sizes are distinct powers of two, so a total of 255 shows each file counted exactly once. Log
  // and Hs files add to files and bytes but to no per-source count.
  const std::pair<FileSource, std::uint64_t> files[] = {
      {FileSource::C, 1},    {FileSource::C, 2},        {FileSource::A, 4},
      {FileSource::Seem, 8}, {FileSource::Dump, 16},    {FileSource::Log, 32},
      {FileSource::Hs, 64},  {FileSource::Version, 128}};
  for (const auto& [source, size] : files) {
    FileRecord file;
    file.size = size;
    file.source = source;
    job.files.push_back(file);
  }
  JobSummary expected;
  expected.files = 8;
  expected.bytes = 255;
  expected.c = 2;
  expected.a = 1;
  expected.seem = 1;
  expected.dumps = 1;
  expected.versions = 1;
  expected.warnings = 2;
  EXPECT_EQ(Summarise(job), expected);
  // An empty job summarises to all zeros.
  EXPECT_EQ(Summarise(JobRecord{}), JobSummary{});
}

TEST(Names, AreTheReportsOwn) {
  const std::pair<FileSource, const char*> sources[] = {{FileSource::C, "c"},
                                                        {FileSource::A, "a"},
                                                        {FileSource::Seem, "seem"},
                                                        {FileSource::Dump, "dump"},
                                                        {FileSource::Log, "log"},
                                                        {FileSource::Hs, "hs"},
                                                        {FileSource::Version, "version"}};
  // These strings appear as the source values in the JSON report.
  for (const auto& [source, name] : sources) EXPECT_EQ(SourceName(source), name);
  EXPECT_EQ(KindName(InputKind::Image), "image");
  EXPECT_EQ(KindName(InputKind::Hs), "hs");
  EXPECT_EQ(StatusName(JobStatus::Completed), "completed");
  EXPECT_EQ(StatusName(JobStatus::Error), "error");
}

}  // namespace
}  // namespace veskar::evidence
