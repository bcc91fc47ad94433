#pragma once
// Cursor 101, the only pointer the game shows: a pen nib, hot spot at its tip (0, 0).
// 'X' outline, 'o' ink, '+' highlight, ' ' transparent.
constexpr int kCursor101W = 16, kCursor101H = 20, kCursor101HotX = 0, kCursor101HotY = 0;
constexpr const char* kCursor101[kCursor101H] = {
    "X               ",
    "XX              ",
    "X+X             ",
    "X++X            ",
    "X+ooX           ",
    "X+oooX          ",
    "X+ooooX         ",
    "X+oooooX        ",
    "X+ooooooX       ",
    "X+oooooooX      ",
    "X+ooooooooX     ",
    "X+oooooXXXXX    ",
    "X+ooXooX        ",
    "X+oX Xoo X      ",
    "X+X  XooX       ",
    "XX    XooX      ",
    "X     XooX      ",
    "       XooX     ",
    "       XXX      ",
    "                ",
};
