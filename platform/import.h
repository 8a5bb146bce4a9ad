// Importing a text file into a one-field table, one record per line.
//
// The file is read as bytes in large chunks. A line ends at a line feed, at a carriage
// return that no line feed follows, or at the end of the file; a carriage return and
// line feed together are one line end, and a line end as the last bytes of the file is
// followed by no further line. No length splits a line. Of each line the import keeps:
// the bytes before its first NUL, without trailing Ctrl-Z bytes, cut to its first 200
// bytes (kImportLineWidth, a fixed count that matches the width of `line` in `lines`; the
// table pads a shorter line with blanks). Only those 200 bytes of a line are ever held,
// so memory stays bounded by the chunk size whatever the file holds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/table.h"

namespace platform {

// How many bytes of a line the import keeps: the width of `line` in `lines`.
inline constexpr std::size_t kImportLineWidth = 200;

// Appends one record per line of `fileName` to the table of the selected work area,
// into its first field. Only regular files and FIFOs are read: any other (missing, a
// directory, a device, a socket, no permission) is error 101 and adds nothing; a read
// that fails part way is error 103, and the whole lines read before it stay.
void importText(WorkAreas& areas, std::string_view fileName, ErrorPath& errors);

// Reads at most `size` bytes into `buffer`: the number read, 0 at the end of the file,
// a negative number when the read fails. The seam through which tests feed odd chunk
// boundaries and failing reads.
using ChunkReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// The import over an already opened source; `fileName` names it in a read error.
void importChunks(WorkAreas& areas, std::string_view fileName, ErrorPath& errors,
                  const ChunkReader& read);

// Cuts a byte stream into the lines that the import keeps, whatever the chunk borders.
// Each finished line is handed to the sink as its kept bytes (at most 200).
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view line)>;
  explicit LineSplitter(Sink sink) : sink_(std::move(sink)) {}

  void feed(std::string_view bytes);
  // The end of the file: a last line without a line end is handed on.
  void finish();

 private:
  void addContent(char byte);
  void addContent(std::string_view run);  // bytes without line ends or NULs
  void endLine();
  bool lineStarted() const { return started_; }

  Sink sink_;
  std::string kept_;            // the first 200 content bytes of the current line
  bool started_ = false;        // some byte of the current line has been seen
  bool afterNul_ = false;       // a NUL ended the content; the rest waits for the line end
  bool pendingCr_ = false;      // a carriage return whose follower is not yet read
  bool moreBeyondKept_ = false; // a byte other than Ctrl-Z follows the kept 200 bytes
};

}  // namespace platform
