#pragma once
// Pieces of the save and load dialogs that the tests read.
#include <string>

struct SlotTime;

// "・04  " and the title (CP932, up to 30 bytes) in UTF-8, each "/" pair a full-width space;
// null for a slot without a file.
std::string SlotLabel(int slot, const char* title);
// "2026  12/18  21:05:09".
std::string SlotDateLabel(const SlotTime& t);
