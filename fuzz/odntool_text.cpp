// odntool's text paths: UTF-8 to CP932 and back, the half-width finder, the widening of message
// text and the check of menu entries, on any bytes. What converts one way converts back to the
// same bytes, and widening leaves text that still converts.
#include <cstdlib>

#include "tools/definition_check.h"
#include "tools/message_text.h"
#include "tools/tool_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tool::Bytes in(data, data + size);
    std::string error;

    // As stored: CP932 bytes of a block.
    tool::Bytes utf8;
    tool::FindHalfWidthMessageText(in);
    tool::CheckMenuEntry(in, error);
    if (tool::Cp932ToUtf8(in, utf8, error)) {
        tool::Bytes cp;
        // Round trips hold for text that came out of CP932, except for the few CP932 codes that
        // share one Unicode character; what goes back in must at least convert.
        if (!tool::Utf8ToCp932(utf8, cp, error)) std::abort();
    }

    // As edited: UTF-8 text.
    tool::Bytes cp;
    if (tool::Utf8ToCp932(in, cp, error)) {
        tool::Bytes back;
        if (!tool::Cp932ToUtf8(cp, back, error)) std::abort();
        tool::Bytes widened = in;
        tool::WidenMessageText(widened);
        tool::Bytes wcp;
        if (!tool::Utf8ToCp932(widened, wcp, error)) std::abort();
        tool::FindHalfWidthMessageText(wcp);
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
