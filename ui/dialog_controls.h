#pragma once
// Small pieces the settings and sound dialogs draw their controls with (Dear ImGui).
#include <imgui.h>

#include <SDL_scancode.h>
#include <cctype>
#include <string>

namespace dialogui {

// "高速(&U)" as shown: "高速(U)".
inline std::string Shown(const std::string& label, int id) {
    std::string s;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size()) continue;
        s += label[i];
    }
    return s + "##" + std::to_string(id);
}

// The access letter after '&', upper case; 0 when there is none.
inline char Mnemonic(const std::string& label) {
    const size_t at = label.find('&');
    if (at == std::string::npos || at + 1 >= label.size()) return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(label[at + 1])));
}

// Alt + the letter pressed this frame (the SDL backend indexes keys by scancode).
inline bool AltLetter(char letter) {
    if (letter < 'A' || letter > 'Z' || !ImGui::GetIO().KeyAlt) return false;
    return ImGui::IsKeyPressed(SDL_SCANCODE_A + (letter - 'A'), false);
}

}  // namespace dialogui
