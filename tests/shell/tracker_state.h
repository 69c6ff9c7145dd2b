// SPDX-License-Identifier: GPL-2.0-or-later
// The tracker's state as after start-up, for tests that hand keys to the dispatcher: the real
// clear and load listeners, a cleared song and editor, no dialogs, scripted keys for prompts.
#pragma once

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "player/play_control.h"
#include "player/player.h"
#include "shell/file_names.h"
#include "shell/global_keys.h"
#include "shell/main_loop.h"
#include "song/settings.h"
#include "song/song.h"
#include "song/song_file.h"
#include "support/key_script.h"

inline void resetTrackerState() {
    textScreen.ready = 1;
    clearScreen();
    settings = Settings{};
    removeClearListeners();
    addClearListener(playerClearListener);
    addClearListener(clearEditorForSong);
    removeFileListeners();
    addSongLoadedListener(editorSongLoaded);
    addInstrumentFilterListener(editorInstrumentFilter);
    resetEditorState();
    clearChannelStates();
    defaultPatternLength = kStartPatternLength;
    clearSong(kClearAll);
    playFrame();   // acts on the clear's stop request
    followPlay = 0;
    quitRequested = 0;
    dialogEntries = {};
    setFileDefaults();
    key_script::install();
}
