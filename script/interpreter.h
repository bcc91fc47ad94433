#pragma once
#include <cstddef>
#include <cstdint>

struct Game;

void ExecuteCommand(Game& g);
void SeekScriptEntry(Game& g, int block);
void SkipCommands(Game& g, int n);
void SkipPastMarks(Game& g, uint8_t mark, int n);
void SetScriptPosition(Game& g, size_t position);
void SkipToEndSkip(Game& g);
// 0..32767 from the process-wide generator.
int NextRandom(Game& g);
void SeedRandom(Game& g, uint32_t seed);
int ScaledRandom(Game& g, int n);
