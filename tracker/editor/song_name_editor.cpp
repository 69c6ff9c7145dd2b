// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/song_name_editor.h"

#include "console/keyboard.h"
#include "editor/editor_keys.h"
#include "editor/editor_state.h"
#include "editor/text_line.h"
#include "song/song.h"

namespace {

struct RowKey {
    int code;
    int step;
};
constexpr RowKey kRowKeys[] = {{kKeyReturn, 1}, {kKeyDown, 1}, {kKeyUp, -1}};

char* selectedText(int row) {
    if (row == 1) return song.author;
    if (row == 2) return song.copyright;
    return song.name;
}

}  // namespace

void songNameEditorKey() {
    EditorState& e = editorState;
    if (!switchModeOnTab()) {
        for (const RowKey& key : kRowKeys) {
            if (key.code != keyCode) continue;
            e.songNameRow = (e.songNameRow + key.step + kSongNameRows) % kSongNameRows;
            break;
        }
    }
    // Every other key's character goes into the text, "+", "-" and the keypad's "/" and
    // "*" included: the dispatcher leaves them to this mode.
    editTextLine(selectedText(e.songNameRow), kSongNameBytes);
}
