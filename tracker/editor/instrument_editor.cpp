// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/instrument_editor.h"

#include "editor/editor_keys.h"

// So far the instrument and filter editor takes only Tab; its editing keys come with the editor itself.
void instrumentEditorKey() {
    switchModeOnTab();
}
