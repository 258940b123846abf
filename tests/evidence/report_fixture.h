#pragma once

#include "evidence/job_record.h"

namespace veskar::evidence {

// A command of two jobs: an image with a /c/ file, an /a/ file in two runs
// and a name that needs escaping, and a ".hs" dump that ended in an error.
inline RunRecord TwoJobRun() {
  auto digest = [](const std::string& text) {
    return Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  RunRecord run;
  run.version = "0.4";
  run.commandLine = "veskar --report r.json -o /out phone.smg dump.hs";

  JobRecord image;
  image.input = "/in/phone.smg";
  image.size = 1048576;
  image.sha256 = digest("image");
  image.output = "/out";
  image.partitions.c = PartitionC{3, 393216};
  image.partitions.a = PartitionA{262144, 2};
  image.warnings = {"FileName Error: /out/c/x\x01y"};
  image.files.push_back(
      {"c/mobile/a.txt", 5, digest("hello"), FileSource::C, std::nullopt, {{0, 4096, 5}}});
  image.files.push_back({"a/mobile/\"q\" & <b>\xE9\r.txt",
                         12,
                         digest("twelve bytes"),
                         FileSource::A,
                         AOrigin{7, -2},
                         {{0, 400000, 8}, {8, 500000, 2}}});

  JobRecord dump;
  dump.input = "/in/dump.hs";
  dump.size = 10;
  dump.kind = InputKind::Hs;
  dump.output = "/in";
  dump.status = JobStatus::Error;
  dump.error = "/in/dump.hs: No such file or directory";

  run.jobs = {image, dump};
  return run;
}

}  // namespace veskar::evidence
