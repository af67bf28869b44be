// The code-flow tracer on a hand-built image, for the tests of each processor's
// vectors and recognisers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frame/program.h"
#include "frame/trace.h"

namespace support {

struct TracedImage {
    frame::TraceResult result;

    frame::ByteRole role(uint32_t addr) const { return result.roles.at(addr); }
    // Is addr the start of an instruction the trace reached (not merely a clean
    // routine in unreached bytes)?
    bool traced(uint32_t addr) const { return role(addr) == frame::ByteRole::CodeStart; }
    // Do all bytes from first to last have this role?
    bool all(uint32_t first, uint32_t last, frame::ByteRole role) const;
    std::string lines() const; // the control lines, one per line
};

// Loads the bytes at an address (nothing else is loaded), and traces them with the
// processor as it is set up, for the variant ("" for the base, "8052").
TracedImage trace_image(frame::Processor& proc, uint32_t at, const std::vector<uint8_t>& bytes,
                        const std::string& variant = "");

} // namespace support
