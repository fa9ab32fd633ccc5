#pragma once
#include "shell/ModeBlock.h"
#include <cstdint>

namespace halvicor {
struct AppState;

// F4 in the browser (after playback has stopped): the tag editor of the current MP3 file, or the
// refusal.
void OpenTagEditor(AppState& s);

// The tag is read when the editor opens and again after a save, never per key: a hostile
// tag costs its reading once.

// Draws the twelve fields of the tag read with `item` current and speaks that line.
void ShowTagEditor(AppState& s, uint16_t item);
// Draws the typing prompt of `item` with the text typed so far.
void ShowTagPrompt(AppState& s, uint16_t item);

// The font height and left edge of the typed text: it shrinks as it grows and stays
// roughly centred.
int TypedTextHeight(size_t length);
int TypedTextX(int pictureWidth, size_t length);

ModeBlock TagEditorBlock();
ModeBlock TagEntryBlock();

} // namespace halvicor
