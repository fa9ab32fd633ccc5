#pragma once
// The two yes/no questions of the file list: deleting the current file (F8) and leaving
// the program (Esc), and the program's way out.
#include "shell/ModeBlock.h"
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

// Thrown by ProgramExit; the program's entry returns Code from main, so everything on
// the stack is closed on the way out.
struct ProgramEnd {
    int Code;
};

// F8 and Esc in the file list.
void AskDelete(AppState& s);
void AskExit(AppState& s);

ModeBlock DeleteConfirmBlock();
ModeBlock ExitConfirmBlock();

// Red for yes; for no, the colour of the file the question asks about (Delete.Entry).
void DrawDeleteQuestion(AppState& s, const std::string& path, bool choice);
void DrawExitQuestion(AppState& s, bool choice);

// Plays the exit sound to its end, frees the sounds and pictures and ends the program
// with exit code 1. Does not return.
[[noreturn]] void ProgramExit(AppState& s);

} // namespace halvicor
