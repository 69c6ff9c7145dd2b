// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/orderlist_editor.h"

#include "editor/editor_keys.h"

// So far the orderlist editor takes only Tab; its editing keys come with the editor itself.
void orderlistEditorKey() {
    switchModeOnTab();
}
