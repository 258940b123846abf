/*
 * Builds the DFXML report as one string by appending indented lines to an XmlOut buffer.
 * DfxmlReport writes the header and metadata, then the creator, the source and one volume per job;
 * each volume nests a fileobject per file, and each fileobject nests its byte runs, all at fixed
 * depths. Element passes every text through XmlTextReplacingInvalid, while lines made only of tags
 * and decimal numbers go out unescaped. The order of the calls in DfxmlReport is the order of the
 * elements in the document.
 */
#include "evidence/dfxml_report.h"

#include "evidence/text_escape.h"

// Written by hand rather than with libxml2's xmlwriter: the writer copies
// control characters and ill-formed UTF-8 into the document unchanged (it
// would not be well-formed), so every text needs XmlTextReplacingInvalid
// first, and then the rest is a fixed sequence of tags.

namespace veskar::evidence {
namespace {

constexpr const char* kNamespace =
    "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
constexpr const char* kDublinCore = "http://purl.org/dc/elements/1.1/";

class XmlOut {
 public:
  // Indents by two spaces per depth, so depth 3 gets six spaces; text is copied as given, so
  // callers pass only tags or text already escaped.
  void Line(int depth, std::string_view text) {
    out_.append(2 * static_cast<std::size_t>(depth), ' ');
    out_ += text;
    out_ += '\n';
  }
  // <tag attributes>text</tag> on one line.
  void Element(int depth, std::string_view tag, std::string_view text,
               std::string_view attributes = {}) {
    std::string line = "<" + std::string(tag);
    if (!attributes.empty()) line += " " + std::string(attributes);
    // Only the text is escaped; tag and attributes are copied as they stand, so callers must pass
    // ready markup such as type="sha256".
    line += ">" + XmlTextReplacingInvalid(text) + "</" + std::string(tag) + ">";
    Line(depth, line);
  }
  // Moves the buffer out, leaving out_ valid but unspecified, so the writer is finished after this
  // call.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

void WriteCreator(XmlOut& xml, const RunRecord& run) {
  xml.Line(1, "<creator>");
  xml.Element(2, "program", run.program);
  xml.Element(2, "version", run.version);
  xml.Line(2, "<execution_environment>");
  xml.Element(3, "command_line", run.commandLine);
  xml.Line(2, "</execution_environment>");
  xml.Line(1, "</creator>");
}

void WriteSource(XmlOut& xml, const RunRecord& run) {
  xml.Line(1, "<source>");
  // Each job adds its filename and hash in turn within the one source element; a job whose input
  // could not be read gets a filename but no hashdigest.
  for (const JobRecord& job : run.jobs) {
    xml.Element(2, "image_filename", job.input);
    if (job.sha256) xml.Element(2, "hashdigest", ToHex(*job.sha256), "type=\"sha256\"");
  }
  xml.Line(1, "</source>");
}

void WriteByteRuns(XmlOut& xml, const std::vector<ByteRun>& runs) {
  xml.Line(3, "<byte_runs>");
  for (const ByteRun& run : runs) {
    // Numbers need no escaping, so the empty byte_run element is built in one line; img_offset
    // carries the run's offset in the input file.
    xml.Line(4, "<byte_run file_offset=\"" + std::to_string(run.fileOffset) + "\" img_offset=\"" +
                    std::to_string(run.offset) + "\" len=\"" + std::to_string(run.length) + "\"/>");
  }
  xml.Line(3, "</byte_runs>");
}

void WriteFileObject(XmlOut& xml, const FileRecord& file) {
  xml.Line(2, "<fileobject>");
  xml.Element(3, "filename", file.path);
  xml.Element(3, "name_type", "r");
  xml.Element(3, "filesize", std::to_string(file.size));
  // Only files with an origin, the /a/ files and their versions, get an inode.
  if (file.origin) xml.Element(3, "inode", std::to_string(file.origin->object));
  WriteByteRuns(xml, file.runs);
  xml.Element(3, "hashdigest", ToHex(file.sha256), "type=\"sha256\"");
  xml.Line(2, "</fileobject>");
}

void WriteVolume(XmlOut& xml, const JobRecord& job) {
  // Every volume is written with offset 0, whatever the job.
  xml.Line(1, "<volume offset=\"0\">");
  xml.Element(2, "ftype_str", KindName(job.kind));
  for (const FileRecord& file : job.files) WriteFileObject(xml, file);
  xml.Line(1, "</volume>");
}

}  // namespace

std::string DfxmlReport(const RunRecord& run) {
  XmlOut xml;
  xml.Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  xml.Line(0, std::string("<dfxml xmlns=\"") + kNamespace + "\" xmlns:dc=\"" + kDublinCore +
                  "\" version=\"1.0\">");
  xml.Line(1, "<metadata>");
  xml.Element(2, "dc:type", "File Extraction");
  xml.Line(1, "</metadata>");
  WriteCreator(xml, run);
  WriteSource(xml, run);
  for (const JobRecord& job : run.jobs) WriteVolume(xml, job);
  xml.Line(0, "</dfxml>");
  return xml.Take();
}

}  // namespace veskar::evidence
