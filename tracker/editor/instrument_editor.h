// SPDX-License-Identifier: GPL-2.0-or-later
// The key handler of the instrument and filter editor, called by the global key dispatcher for every key
// while its edit mode is current, before the global keys act.
#pragma once

void instrumentEditorKey();
