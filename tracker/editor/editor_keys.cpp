// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/editor_keys.h"

#include "console/keyboard.h"
#include "editor/editor_state.h"

// Steps editMode by one either way; the mask wraps it, so Shift+Tab from 0 gives 3.
int switchModeOnTab() {
    if (keyCode != kKeyTab) return 0;
    int step = modifierHeld ? -1 : 1;
    editorState.editMode = static_cast<EditMode>((editorState.editMode + step) & (kEditModes - 1));
    return 1;
}
