// The simulated phone's wire log as a text file, for a phone another process drives: one
// served by qvx-phone (--wire-log FILE), or one a port name makes while $QVX_SIM_WIRE_LOG
// names a file. Two runs of the same work give the same file whatever the line's clock, so a
// run over the network compares with a run on a local simulated port line by line.
//
//   > 02 01 03 14        bytes the PC sent, as sent
//   < 02 01 03 14        bytes the phone sent
//   > 02 01 03 14 | heard 7B C1 D6 2E
//
// A line ends where the direction changes, after 32 bytes, and where the PC's port closes
// (which qvx-phone --pty cannot see: a pseudo-terminal shows no close).
// "| heard" follows a line some of whose bytes the receiver heard as other bytes (its line
// settings disagreed with the sender's): the bytes as it heard them.
#pragma once

#include "sim/wire.h"

#include <string>
#include <vector>

namespace qvx::sim {

class WireLogFile {
  public:
    explicit WireLogFile(std::string path) : path_(std::move(path)) {}
    ~WireLogFile() { take(nullptr, true); }
    WireLogFile(const WireLogFile &) = delete;
    WireLogFile &operator=(const WireLogFile &) = delete;

    // Appends the whole lines of what `wire` logged since the last call and empties its log
    // (so a long-running phone holds only the bytes not yet written); with end_line, the line
    // begun as well. False when the file cannot be written.
    bool take(Wire *wire, bool end_line = false);

  private:
    std::string flushed_line() const;

    std::string path_;
    std::vector<WireByte> line_; // one direction, at most a line's worth
    bool failed_ = false;
};

// The file $QVX_SIM_WIRE_LOG names, or "" when it is unset.
std::string wire_log_path_from_environment();

} // namespace qvx::sim
