/*
 * Stands in for the screen, message boxes and dialogs with memory that a caller can script and
 * inspect. Box answers, window events and dialog actions are taken from the front of queues, while
 * shown boxes and dialog steps are recorded. Pictures and video frames share one bottom-up buffer
 * guarded by the window's mutex, and the video rectangle set by a frame holds off later pictures
 * until EndVideo.
 */
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

int HeadlessBoxes::Show(const std::string& text, const std::string& caption, BoxButtons buttons,
                        BoxIcon, bool owned) {
    int answer;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    } else {
        answer = buttons == BoxButtons::Ok ? AnswerOk : buttons == BoxButtons::YesNo ? AnswerNo : AnswerCancel;
    }
    // A limit of 0 keeps everything. With 65536 boxes at a limit of 65536, the oldest 32768 go, so
    // erasing from the front happens rarely.
    if (limit > 0 && shown.size() >= limit) {
        const size_t drop = shown.size() - limit / 2;
        shown.erase(shown.begin(), shown.begin() + std::ptrdiff_t(drop));
        dropped += drop;
    }
    shown.push_back({text, caption, buttons, owned, answer});
    return answer;
}

void HeadlessWindow::Publish(const uint8_t* bgr, int keepX, int keepY, int keepW, int keepH) {
    std::lock_guard<std::mutex> lock(mutex);
    constexpr size_t kBytes = 640 * 480 * 3;
    if (picture.size() != kBytes) picture.assign(kBytes, 0);
    // Each row gets the new picture except where it crosses the kept rectangle or the video's.
    for (int y = 0; y < 480; ++y) {
        // Rows are stored bottom-up, so screen row 0 starts at 479 * 1920 = 919680.
        const size_t row = size_t(479 - y) * 1920;
        int spans[2][2], n = 0;
        if (keepW > 0 && keepH > 0 && y >= keepY && y < keepY + keepH)
            spans[n][0] = std::clamp(keepX, 0, 640), spans[n][1] = std::clamp(keepX + keepW, 0, 640), ++n;
        if (videoW > 0 && y >= videoY && y < videoY + videoH) spans[n][0] = videoX, spans[n][1] = videoX + videoW, ++n;
        // The copy below runs left to right and needs the spans in order of their left edges.
        if (n == 2 && spans[1][0] < spans[0][0]) std::swap(spans[0], spans[1]);
        int from = 0;
        for (int k = 0; k < n; ++k) {
            if (spans[k][0] > from) std::memcpy(&picture[row + size_t(from) * 3], &bgr[row + size_t(from) * 3], size_t(spans[k][0] - from) * 3);
            // The max handles overlapping or nested spans: with 100..200 and 150..300, columns 0
            // to 99 and 300 to 639 are copied.
            from = std::max(from, spans[k][1]);
        }
        if (from < 640) std::memcpy(&picture[row + size_t(from) * 3], &bgr[row + size_t(from) * 3], size_t(640 - from) * 3);
    }
    ++published;
}

void HeadlessWindow::PublishVideo(const uint8_t* bgr, int x, int y, int w, int h) {
    int step = 0;
    uint8_t* at = BeginVideoFrame(x, y, w, h, step);
    if (!at) return;
    for (int r = 0; r < h; ++r) std::memcpy(at + std::ptrdiff_t(r) * step, &bgr[size_t(r) * w * 3], size_t(w) * 3);
    EndVideoFrame();
}

uint8_t* HeadlessWindow::BeginVideoFrame(int x, int y, int w, int h, int& rowStep) {
    // Refused before the lock is taken, so after a null return EndVideoFrame must not be called.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 640 || y + h > 480) return nullptr;
    // The mutex stays locked after the return, keeping Publish out of a half-written frame; the
    // same thread must call EndVideoFrame to release it.
    mutex.lock();
    constexpr size_t kBytes = 640 * 480 * 3;
    if (picture.size() != kBytes) picture.assign(kBytes, 0);
    videoX = x, videoY = y, videoW = w, videoH = h;
    rowStep = -1920;  // the picture is stored bottom-up
    return &picture[size_t(479 - y) * 1920 + size_t(x) * 3];
}

void HeadlessWindow::EndVideoFrame() {
    ++videoFrames;
    mutex.unlock();
}

void HeadlessWindow::EndVideo() {
    std::lock_guard<std::mutex> lock(mutex);
    // A zero width makes Publish stop skipping the rectangle, so the next picture covers the last
    // video frame.
    videoW = videoH = 0;
}

bool HeadlessWindow::PollEvent(WindowEvent& e) {
    if (events.empty()) return false;
    e = events.front();
    events.pop_front();
    return true;
}

HeadlessPlatform::HeadlessPlatform(std::filesystem::path gameDir) : fs(std::move(gameDir)) {
    // The Platform holds plain pointers to this object's own members, so it must not be used after
    // the object is gone.
    platform.clock = &clock;
    platform.fs = &fs;
    platform.boxes = &boxes;
    platform.input = &input;
    platform.shell = &shell;
    platform.window = &window;
    platform.audio = &audio;
    platform.dialogs = &dialogs;
    platform.video = &video;
    platform.headless = true;
}

bool HeadlessDialogs::Next(DialogAction& a) {
    if (!queued.empty()) {
        a = queued.front();
        queued.pop_front();
        return true;
    }
    // Queued actions go first; with no source set the result is false, which tells the dialog to
    // close.
    return source && source(a);
}

void HeadlessDialogs::Opened(int dialogId) {
    ++open;
    log.push_back("open " + std::to_string(dialogId));
    if (onLog) onLog(log.back());
}

void HeadlessDialogs::Closed(int dialogId) {
    --open;
    log.push_back("close " + std::to_string(dialogId));
    if (onLog) onLog(log.back());
}

void HeadlessDialogs::Refused(int dialogId, const DialogAction&, const std::string& why) {
    log.push_back("refused " + std::to_string(dialogId) + ": " + why);
    if (onLog) onLog(log.back());
}
