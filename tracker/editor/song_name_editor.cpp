// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/song_name_editor.h"

#include "editor/editor_keys.h"

// So far the song name editor takes only Tab; its editing keys come with the editor itself.
void songNameEditorKey() {
    switchModeOnTab();
}
