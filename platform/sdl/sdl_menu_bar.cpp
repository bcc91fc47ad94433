#include "platform/sdl/sdl_menu_bar.h"

#include <imgui.h>

#include "ui/dialogs.h"

std::string MenuLabel(const std::string& label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '&') {
            out.push_back(label[i]);
        } else if (i + 1 < label.size() && label[i + 1] == '&') {
            out.push_back('&');
            ++i;
        }
    }
    return out;
}

void MenuBarWidget::Item(const MenuBarItem& item, int32_t key) {
    auto note = [&](int32_t id) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        rects_[id] = {a.x, a.y, b.x, b.y};
    };
    if (item.separator) {
        ImGui::Separator();
        return;
    }
    const std::string text = MenuLabel(item.label);
    NeedDialogGlyphs(text);  // labels may come from the game
    ImGui::PushID(key);
    if (!item.items.empty() || item.id == 0) {
        const bool open = ImGui::BeginMenu(text.c_str(), item.enabled);
        note(key);
        if (open) {
            menuOpen_ = true;
            int32_t n = 0;
            for (const MenuBarItem& inner : item.items) Item(inner, inner.id ? inner.id : -1000 - n++);
            ImGui::EndMenu();
        }
    } else {
        const bool chosen = ImGui::MenuItem(text.c_str(), nullptr, item.checked, item.enabled);
        note(item.id);
        if (chosen) choose_(item.id);
    }
    ImGui::PopID();
}

void MenuBarWidget::Draw(bool shown, float height) {
    rects_.clear();
    if (!shown && !menuOpen_) return;
    menuOpen_ = false;
    const float font = ImGui::GetFontSize();
    const float padY = height > font ? (height - font) / 2 : 0.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, padY));
    if (ImGui::BeginMainMenuBar()) {
        int32_t n = 0;
        for (const MenuBarItem& e : model_.entries) {
            const int32_t key = !e.items.empty() || e.id == 0 ? -1 - n : e.id;
            ++n;
            Item(e, key);
        }
        ImGui::EndMainMenuBar();
    }
    ImGui::PopStyleVar();
}
