#pragma once
// Where the screens draw each text: the height of its cells and the width it has (the
// picture's width less the text's x). The catalogues' test draws every translation of each
// text listed here with the real font and fails on any that runs past its width.
#include <string>
#include <vector>

namespace i18n_test {

struct TextRoom {
    const char* context;       // nullptr: none
    const char* english;       // the text in the code (the singular of a plural one)
    const char* englishPlural; // nullptr for a text that is not plural
    int height;
    int width;
    // What fills {0}, {1}, ...: the widest value the screen shows there.
    std::vector<std::string> values;
};

// The texts the screens draw at a fixed height; those drawn as large as fits (the bottom
// line, "Converting...", the answers of the questions) and the messages, which are
// wrapped, are left out. The widths are those of the 900-pixel picture: where a layout is
// computed from the widths (any language but English and Polish), the room it gives.
inline const std::vector<TextRoom> kTextRooms = [] {
    std::vector<TextRoom> rooms = {
        // The options screen (F5): its title centred, a label, then its value at least
        // 300 pixels from the right.
        {nullptr, "Options:", nullptr, 128, 900 - 5, {}},
        {"switch", "TRUE", nullptr, 28, 250, {}},
        {"switch", "FALSE", nullptr, 28, 250, {}},
        // The file information screens (F3): title, labels, then the values at least 400
        // pixels from the right.
        {nullptr, "MP3 INFO:", nullptr, 63, 900 - 300, {}},
        {nullptr, "WAV INFO:", nullptr, 63, 900 - 300, {}},
        {nullptr, "{0} bit", "{0} bits", 20, 400, {"32"}},
        {nullptr, "{0} float", nullptr, 20, 400, {"32 bits"}},
        {nullptr, "{0} channel ", "{0} channels", 20, 400, {"65535"}},
        {nullptr, "{0} samples per second", nullptr, 20, 400, {"192000"}},
        // The tag editor (F4): title, labels before the values, the prompt while typing.
        {nullptr, "MP3 TAG Editor.", nullptr, 20, 900 - 300, {}},
        // The questions: the delete question's title, the exit question's centred.
        {nullptr, "Delete file: ", nullptr, 63, 900 - 10, {}},
        {nullptr, "EXIT ? ", nullptr, 63, 900 - 6, {}},
        // The help menu's texts that have a row of their own (the others share theirs:
        // kTextRows).
        {nullptr, "CTRL - Repeat speaking ", nullptr, 32, 860, {}},
        {nullptr, "Using Lame mp3 coding engine", nullptr, 32, 860, {}},
        {nullptr, "Press enter to visit Lame site", nullptr, 32, 860, {}},
        {nullptr, "Halvicor v2.0 Free", nullptr, 32, 860, {}},
        {nullptr, "(C) Tovimark. All rights reserved.", nullptr, 32, 860, {}},
        {nullptr, "Press enter to visit {0}", nullptr, 32, 860, {"www.tovimark.pl"}},
    };
    for (const char* label :
         {"MP3 BitRate ", "MP3 Max BitRate ", "EnableVBR ", "Copyright ", "Original ", "CRC ",
          "Voice files ", "Voice directories ", "Voice options ", "Language version "})
        rooms.push_back({nullptr, label, nullptr, 28, 900 - 80 - 300, {}});
    for (const char* label : {"MP3 Bit Rate - ", "MP3 Channels - ", "MP3 Sample Rate - ",
                              "MP3 version - ", "MP3 File Length - ", "MP3 Layer - ",
                              "Bits Per Sample - ", "Samples Per Sec - ", "File size - "})
        rooms.push_back({nullptr, label, nullptr, 20, 900 - 100 - 400, {}});
    for (const char* value : {"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown",
                              "Layer ?", "Layer III", "Layer II", "Layer I"})
        rooms.push_back({nullptr, value, nullptr, 20, 400, {}});
    for (const char* prompt : {"Enter new Title:", "Enter new Artist:", "Enter new Album:",
                               "Enter new Year:", "Enter new Genre:", "Enter new Comment:",
                               "Enter new Composer:", "Enter new Encoder:", "Enter new Copyright:",
                               "Enter new Language:", "Enter new Link:", "Enter new OrigArtist:"})
        rooms.push_back({nullptr, prompt, nullptr, 63, 900 - 10, {}});
    for (const char* label :
         {"Title - ", "Artist - ", "Album  -", "Year - ", "Genre - ", "Comment -", "Composer - ",
          "Encoder - ", "Copyright - ", "Language - ", "Link - ", "OrigArtist - "})
        rooms.push_back({nullptr, label, nullptr, 20, 900 - 100 - 400, {}});
    return rooms;
}();

// Texts drawn side by side in one row, which a computed layout spreads over the row's
// width: together, with a gap of at least `gap` pixels between two, they must fit it.
struct TextRow {
    int height;
    int width;
    int gap;
    std::vector<const char*> english;
};

// The help menu (F1) in any language but English and Polish: its rows of more than one
// text, between margins of 20 pixels.
inline const std::vector<TextRow> kTextRows = {
    {32, 860, 20, {"Move - arrow, enter", "Play, Stop plaing Enter"}},
    {32, 860, 20, {"F1 - Help Menu", "F2 - Change Drive", "F3 - File Info"}},
    {32, 860, 20, {"F4 - MP3 Tag Editor", "F5 - MP3 options"}},
    {32, 860, 20, {"F8 - Delete file", "SHIFT - Convert "}},
};

} // namespace i18n_test
