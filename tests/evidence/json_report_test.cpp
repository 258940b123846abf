/*
 * Pins the exact JSON text for the shared two-job fixture, for a run without jobs and for the
 * summary event. Every comparison is a whole string, so spacing and line breaks are part of the
 * format under test.
 */
#include "evidence/json_report.h"

#include <gtest/gtest.h>

#include "report_fixture.h"

namespace veskar::evidence {
namespace {

TEST(JsonReport, WritesEveryFactOfEveryJob) {
  const RunRecord run = TwoJobRun();
  const std::string hello = ToHex(run.jobs[0].files[0].sha256);
  const std::string twelve = ToHex(run.jobs[0].files[1].sha256);
  const std::string expected =
      "{\"program\": \"veskar\", \"version\": \"0.4\", \"jobs\": [\n"
      " {\"input\": \"/in/phone.smg\", \"size\": 1048576, \"sha256\": \"" +
      ToHex(*run.jobs[0].sha256) +
      "\", \"kind\": \"image\", \"output\": \"/out\", \"status\": \"completed\", "
      "\"error\": null,\n"
      "  \"partitions\": {\"c\": {\"blocks\": 3, \"a_start\": 393216}, "
      "\"a\": {\"block_size\": 262144, \"logical_blocks\": 2}},\n"
      "  \"warnings\": [\"FileName Error: /out/c/x\\u0001y\"],\n"
      "  \"files\": [\n"
      "   {\"path\": \"c/mobile/a.txt\", \"size\": 5, \"sha256\": \"" +
      hello +
      "\", \"source\": \"c\", \"runs\": [{\"file_offset\": 0, \"offset\": 4096, \"length\": 5}]},\n"
      "   {\"path\": \"a/mobile/\\\"q\\\" & <b>\xEF\xBF\xBD\\r.txt\", \"size\": 12, \"sha256\": "
      "\"" +
      twelve +
      "\", \"source\": \"a\", \"object\": 7, \"stamp\": -2, \"runs\": [{\"file_offset\": 0, "
      "\"offset\": 400000, \"length\": 8}, {\"file_offset\": 8, \"offset\": 500000, "
      "\"length\": 2}]}]},\n"
      " {\"input\": \"/in/dump.hs\", \"size\": 10, \"sha256\": null, \"kind\": \"hs\", "
      "\"output\": \"/in\", \"status\": \"error\", "
      "\"error\": \"/in/dump.hs: No such file or directory\",\n"
      "  \"partitions\": {},\n"
      "  \"warnings\": [],\n"
      "  \"files\": []}]}\n";
  EXPECT_EQ(JsonReport(run), expected);
}

// With no jobs, the list closes on the same line.
TEST(JsonReport, ACommandWithoutJobsIsAnEmptyList) {
  RunRecord run;
  run.version = "1";
  EXPECT_EQ(JsonReport(run), "{\"program\": \"veskar\", \"version\": \"1\", \"jobs\": []}\n");
}

TEST(JsonSummaryEvent, NamesEveryCount) {
  // Values are given in field order, and the distinct numbers 1 to 8 show that each count lands
  // under its own key.
  const JobSummary summary{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(JsonSummaryEvent(summary),
            "{\"summary\": {\"files\": 1, \"bytes\": 2, \"c\": 3, \"a\": 4, \"seem\": 5, "
            "\"dumps\": 6, \"versions\": 7, \"warnings\": 8}}");
}

}  // namespace
}  // namespace veskar::evidence
