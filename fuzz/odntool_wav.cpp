// odntool's WAV reader: whatever it accepts is whole 16-bit samples inside the file, and the
// WAV that extract would write from them reads back as the same samples.
#include <cstdlib>
#include <cstring>

#include "tools/tool_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tool::Bytes file(data, data + size);
    tool::Bytes pcm;
    std::string error;
    if (!tool::ParseWav(file, pcm, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (pcm.size() % 2 != 0 || pcm.size() + 44 > file.size()) std::abort();
    const tool::Bytes again = tool::MakeWav(pcm.data(), pcm.size());
    tool::Bytes back;
    if (!tool::ParseWav(again, back, error) || back != pcm) std::abort();
    return 0;
}
