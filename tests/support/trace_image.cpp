/*
 * Puts bytes from memory into a fresh run context, sets the address range to walk, and runs the
 * tracer over it without any file.
 */
#include "support/trace_image.h"

#include "frame/context.h"

namespace support {

// An empty range (first above last) gives true.
bool TracedImage::all(uint32_t first, uint32_t last, frame::ByteRole r) const {
    for (uint32_t a = first; a <= last; ++a)
        if (role(a) != r) return false;
    return true;
}

std::string TracedImage::lines() const {
    std::string text;
    for (const std::string& line : result.lines) text += line + "\n";
    return text;
}

TracedImage trace_image(frame::Processor& proc, uint32_t at, const std::vector<uint8_t>& bytes,
                        const std::string& variant) {
    frame::Console console;
    frame::RunContext ctx(proc, console);
    ctx.images.load(at, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The range the walks cover, as the loader leaves it.
    if (ctx.desc.loaded_range) {
        // Both ends are inclusive: 3 bytes at 0100 give 0100 to 0102.
        ctx.load_offset = static_cast<uint16_t>(at);
        ctx.highest_address = static_cast<uint16_t>(at + bytes.size() - 1);
    } else {
        ctx.load_offset = 0;
        ctx.highest_address = static_cast<uint16_t>(ctx.images.size() - 1);
    }
    frame::TraceRequest request;
    request.variant = variant;
    // Built from the context, so it has to come after the load above.
    request.loaded = frame::loaded_map(ctx);
    TracedImage traced;
    traced.result = frame::trace(ctx, request);
    return traced;
}

} // namespace support
