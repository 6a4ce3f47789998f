// PipeFloor: the physical floor for a long reply line: a second process
// that writes the same line into a plain pipe, read by the driver with the
// same LineReader that reads the bridge. The writer is forked before any
// large buffer exists and waits for orders on a control pipe, so that only
// the transfer itself is timed.
//
// One thread uses a floor; the destructor ends the writer process.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/unique_fd.h"
#include "harness/line_reader.h"

namespace bridge::bench {

class PipeFloor {
 public:
  PipeFloor();
  ~PipeFloor();
  PipeFloor(const PipeFloor&) = delete;
  PipeFloor& operator=(const PipeFloor&) = delete;

  // Has the writer prepare the blob reply line for `size` payload bytes (id
  // 1), then times its transfer: from the order to write to the last byte
  // read. Checks every byte; returns seconds.
  double transfer_seconds(std::size_t size);

 private:
  pid_t pid_ = -1;
  UniqueFd orders_;    // to the writer
  UniqueFd answers_;   // from the writer: "ready" bytes
  UniqueFd lines_;     // the data pipe, read end
  harness::LineReader reader_;
};

// True when `line` is the blob reply with `id` and `size` payload bytes.
bool is_blob_reply(std::string_view line, std::string_view id, std::size_t size);

}  // namespace bridge::bench
