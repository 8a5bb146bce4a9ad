// The output file copy: "pajek.txt" into "pajek.net" without the line break in front of
// the first line, then "pajek.txt" erased. The copy looks at the bytes only for the line
// breaks of its 10-byte head and for blanks at the end of the head and of the last,
// shorter block; it holds one block of the file in memory at a time.
#include "merger/output_copy.h"

#include <string>

#include "platform/text.h"

namespace merger {

namespace text = platform::text;

namespace {

constexpr std::size_t kHead = 10;
constexpr std::size_t kBlock = 512;

// Carriage-return line-feed pairs first, then the line feeds left over.
std::string withoutLineBreaks(std::string_view buffer) {
  return text::replaceAll(text::replaceAll(buffer, "\r\n", ""), "\n", "");
}

// How many bytes of the buffer to write when the blanks at its end are left out.
std::size_t lengthWithoutEndBlanks(std::string_view buffer) { return text::rtrim(buffer).size(); }

}  // namespace

void outputCopy(Runtime& rt, platform::PlainFiles& files) {
  // The working variables, shown by the alert's Debug when a file fails.
  std::string vinp, vout, buffer;
  int infile = -1, outfile = -1;
  long long v1 = 0;
  std::size_t v2 = 0;
  platform::ErrorPath::Frame frame(rt.errors, "outputcopy", [&] {
    return "vinp=\"" + vinp + "\" vout=\"" + vout + "\" infile=" + std::to_string(infile) +
           " outfile=" + std::to_string(outfile) + " v1=" + std::to_string(v1) + " v2=" + std::to_string(v2) +
           " len(buffer)=" + std::to_string(buffer.size());
  });

  // 1-4. The output file is made anew; the temporary file is read from its start.
  rt.folder.erase("pajek.net");
  vinp = "pajek.txt";
  vout = "pajek.net";
  infile = files.open(vinp);
  outfile = files.create(vout);

  // 5-7. The head: the line break in front of "*Vertices" goes.
  buffer = text::blanks(kHead);
  files.read(infile, buffer);
  buffer = withoutLineBreaks(buffer);
  v2 = lengthWithoutEndBlanks(buffer);
  files.write(outfile, buffer, v2);

  // 8-9. Whole blocks are copied as they are; the first shorter one (none at all at the
  // end of the file, or after a failed read) is the last, without its end blanks. The
  // buffer is blank before each read, so those are blanks of the file or of the fill.
  buffer = text::blanks(kBlock);
  for (;;) {
    v1 = files.read(infile, buffer);
    if (v1 < static_cast<long long>(kBlock)) {
      v2 = lengthWithoutEndBlanks(buffer);
      files.write(outfile, buffer, v2);
      break;
    }
    files.write(outfile, buffer);
    buffer = text::blanks(kBlock);
  }

  // 10-11. After a reported failure (pajek.net not made, a write or read that failed)
  // pajek.net may be short or missing; pajek.txt then stays as the whole network.
  files.close(infile);
  files.close(outfile);
  if (!files.failureReported()) rt.folder.erase(vinp);
}

void outputCopy(Runtime& rt) {
  platform::PlainFiles files(rt.errors, std::make_unique<platform::FileCalls>(rt.folder));
  outputCopy(rt, files);
}

}  // namespace merger
