#pragma once
struct Game;

bool FrameTick(Game& g);
bool FrameUpdate(Game& g);
void ResetGame(Game& g);
// mode 1 full screen, 0 windowed, other values do nothing.
bool ApplyDisplayMode(Game& g, int mode);

// The main thread holds StateLock through each frame's input and script step, so the render
// thread composes only between them. Re-entrant: the locked sections inside stay as they are.
class FrameLock {
public:
    explicit FrameLock(Game& g);
    ~FrameLock();
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;

private:
    Game& g_;
    bool held_ = true;
};
// Around a modal box or dialog: the frame's hold is let go meanwhile (inner sections keep
// theirs), so the picture goes on being composed and presented.
void ModalBegins(Game& g);
void ModalEnds(Game& g);
