#include "movie/video_stream.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <system_error>

#include "movie/video_backend.h"

namespace {

// Where the decoder module may be: beside the program (the build tree), where the installation
// puts it, and, for the test and benchmark programs in the build tree's subfolders, the build
// tree's own top. Only paths fixed when the program was built are tried, never one from the
// environment, so no outside setting chooses the code this process runs.
std::vector<std::filesystem::path> ModuleCandidates() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path dir = exe.parent_path();
        out.push_back(dir / kVideoModuleName);
#ifdef ADV_VIDEO_MODULE_INSTALLED
        out.push_back(dir / ".." / ADV_VIDEO_MODULE_INSTALLED);
#endif
#ifdef ADV_BUILD_TREE
        // Only a program that itself lives in the build tree looks there.
        const std::string tree = ADV_BUILD_TREE;
        if (exe.string().rfind(tree + "/", 0) == 0) out.push_back(std::filesystem::path(tree) / kVideoModuleName);
#endif
    }
    return out;
}

struct Module {
    CreateVideoBackendFn create = nullptr;
    std::string error;
};

const Module& LoadModule() {
    static Module m;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string tried;
        for (const auto& p : ModuleCandidates()) {
            if (::access(p.c_str(), R_OK) != 0) continue;
            // Kept for the life of the process: decoders made from it may live until exit.
            void* h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                const char* e = ::dlerror();
                tried += (tried.empty() ? "" : "; ") + std::string(e ? e : p.string());
                continue;
            }
            m.create = reinterpret_cast<CreateVideoBackendFn>(::dlsym(h, kVideoBackendEntry));
            if (m.create) return;
            tried += (tried.empty() ? "" : "; ") + p.string() + " has no decoder";
        }
        m.error = "video support (" + std::string(kVideoModuleName) + ") is not installed" +
                  (tried.empty() ? "" : " (" + tried + ")");
    });
    return m;
}

}  // namespace

struct VideoStream::Impl {
    std::unique_ptr<VideoBackend> backend;
    std::string error;
};

VideoStream::VideoStream() : d_(std::make_unique<Impl>()) {}
VideoStream::~VideoStream() = default;

bool VideoStream::Open(const std::filesystem::path& file, std::string& why) {
    if (!d_->backend) {
        const Module& m = LoadModule();
        if (m.create) d_->backend.reset(m.create());
        if (!d_->backend) {
            d_->error = why = m.create ? "the video decoder could not be made" : m.error;
            return false;
        }
    }
    return d_->backend->Open(file, why);
}

void VideoStream::Close() {
    if (d_->backend) d_->backend->Close();
}
bool VideoStream::IsOpen() const { return d_->backend && d_->backend->IsOpen(); }
bool VideoStream::Next(int64_t& ms) { return d_->backend && d_->backend->Next(ms); }
bool VideoStream::Convert(uint8_t* dst, int w, int h, int stride) {
    return d_->backend && d_->backend->Convert(dst, w, h, stride);
}
bool VideoStream::Rewind() { return d_->backend && d_->backend->Rewind(); }
void VideoStream::TakeAudio(std::vector<int16_t>& out) {
    if (d_->backend) d_->backend->TakeAudio(out);
    else out.clear();
}
bool VideoStream::HasAudio() const { return d_->backend && d_->backend->HasAudio(); }
int64_t VideoStream::DurationMs() const { return d_->backend ? d_->backend->DurationMs() : -1; }
int VideoStream::Width() const { return d_->backend ? d_->backend->Width() : 0; }
int VideoStream::Height() const { return d_->backend ? d_->backend->Height() : 0; }
const char* VideoStream::CodecName() const { return d_->backend ? d_->backend->CodecName() : ""; }
const std::string& VideoStream::LastError() const { return d_->backend ? d_->backend->LastError() : d_->error; }
