#include "platform/headless/headless.h"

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
    shown.push_back({text, caption, buttons, owned, answer});
    return answer;
}

void HeadlessWindow::Publish(const uint8_t* bgr, int keepX, int keepY, int keepW, int keepH) {
    std::lock_guard<std::mutex> lock(mutex);
    constexpr size_t kBytes = 640 * 480 * 3;
    if (picture.size() != kBytes) picture.assign(kBytes, 0);
    if (keepW <= 0 || keepH <= 0) {
        std::memcpy(picture.data(), bgr, kBytes);
    } else {
        for (int y = 0; y < 480; ++y) {
            const size_t row = size_t(479 - y) * 1920;
            for (int x = 0; x < 640; ++x) {
                if (x >= keepX && x < keepX + keepW && y >= keepY && y < keepY + keepH) continue;
                std::memcpy(&picture[row + x * 3], &bgr[row + x * 3], 3);
            }
        }
    }
    if (!video.empty()) {
        for (int r = 0; r < videoH; ++r)
            std::memcpy(&picture[size_t(479 - (videoY + r)) * 1920 + size_t(videoX) * 3],
                        &video[size_t(r) * videoW * 3], size_t(videoW) * 3);
    }
    ++published;
}

void HeadlessWindow::PublishVideo(const uint8_t* bgr, int x, int y, int w, int h) {
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 640 || y + h > 480) return;
    std::lock_guard<std::mutex> lock(mutex);
    constexpr size_t kBytes = 640 * 480 * 3;
    if (picture.size() != kBytes) picture.assign(kBytes, 0);
    video.assign(bgr, bgr + size_t(w) * h * 3);
    videoX = x, videoY = y, videoW = w, videoH = h;
    for (int r = 0; r < h; ++r)
        std::memcpy(&picture[size_t(479 - (y + r)) * 1920 + size_t(x) * 3], &video[size_t(r) * w * 3], size_t(w) * 3);
    ++videoFrames;
}

void HeadlessWindow::EndVideo() {
    std::lock_guard<std::mutex> lock(mutex);
    video.clear();
    videoW = videoH = 0;
}

bool HeadlessWindow::PollEvent(WindowEvent& e) {
    if (events.empty()) return false;
    e = events.front();
    events.pop_front();
    return true;
}

HeadlessPlatform::HeadlessPlatform(std::filesystem::path gameDir) : fs(std::move(gameDir)) {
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
