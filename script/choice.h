#pragma once
struct Game;

// The time limit of a timed choice, run once per frame update under StateLock: the time-out
// jump, then the icon frames, then the time-out section starts.
void ChoiceTimeLimitStep(Game& g);
