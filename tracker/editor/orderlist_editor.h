// SPDX-License-Identifier: GPL-2.0-or-later
// The key handler of the orderlist editor, called by the global key dispatcher for every key
// while its edit mode is current, before the global keys act.
#pragma once

void orderlistEditorKey();
