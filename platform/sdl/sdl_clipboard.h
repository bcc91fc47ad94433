#pragma once
#include <string>

// The desktop clipboard; main thread only (SDL's video subsystem must be up).
void SdlSetClipboardText(const std::string& utf8);
