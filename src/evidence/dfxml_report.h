#pragma once

#include <string>

#include "evidence/job_record.h"

namespace veskar::evidence {

// The facts of a command as Digital Forensics XML, in the element order of
// the public DFXML schema and of the files fiwalk writes:
//   <dfxml xmlns="...Digital_Forensics_XML" version="1.0">
//     <metadata> (dc:type), <creator> (program, version,
//     execution_environment/command_line),
//     <source>: per job its image_filename and <hashdigest type="sha256">,
//     per job one <volume offset="0"> (the n-th volume holds the files of the
//     n-th image_filename; ftype_str is the job's kind) with one <fileobject>
//     per file: filename (the path relative to the job's output folder),
//     name_type "r", filesize, inode (the object number of /a/ files),
//     byte_runs (<byte_run file_offset img_offset len/>), hashdigest.
// Names keep every character XML can carry; control characters and
// ill-formed UTF-8 become U+FFFD (XmlTextReplacingInvalid), so a name that
// holds them is exact only in the JSON report.
std::string DfxmlReport(const RunRecord& run);

}  // namespace veskar::evidence
