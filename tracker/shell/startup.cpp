// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/builtin_archive.h"
#include "console/console.h"
#include "console/datafile.h"
#include "console/keyboard.h"
#include "console/midi_input.h"
#include "console/video.h"
#include "editor/editor_state.h"
#include "editor/file_selector.h"
#include "editor/help_screen.h"
#include "editor/main_screen.h"
#include "packer/packer_dialog.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/file_names.h"
#include "shell/global_keys.h"
#include "shell/main_loop.h"
#include "shell/options.h"
#include "shell/recovery.h"
#include "shell/routine_meter_feed.h"
#include "shell/scope_control.h"
#include "shell/settings_file.h"
#include "shell/song_status.h"
#include "shell/startup_messages.h"
#include "song/file_io.h"
#include "song/settings.h"
#include "song/song.h"
#include "song/song_argument.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "sound/sound_output.h"

namespace {

// A bad header leaves the archive layer reading plain files; start-up goes on either way.
void openResources() { openArchive(builtinArchive, builtinArchiveSize); }

void readConfiguration(const std::string& path) {
    if (!path.empty()) loadSettings(path.c_str());
}

// A file that cannot be written is told on standard error, so the settings are not lost
// unnoticed; the exit status stays as it is.
void writeConfiguration(const std::string& path) {
    if (path.empty() || saveSettings(path.c_str())) return;
    std::fprintf(stderr, "tessduo: cannot write the configuration file %s: %s\n", path.c_str(),
                 std::strerror(errno));
}

// Sound output with the settings as they stand now; 1 when it runs, and from then on the
// playroutine runs on its own thread.
int startSound() {
    return initSound(settings.bufferLengthMs, settings.mixRate, settings.rawDump,
                     settings.hardsidDevice1, settings.hardsidDevice2, settings.sidModel,
                     settings.ntscTiming, settings.speedMultiplier, settings.interpolation);
}

// Parts outside the song tables that every clear and every load resets.
// The modal dialogs behind F9 to F12.
void connectDialogs() {
    dialogEntries.fileSelector = fileSelector;
    dialogEntries.showHelp = showHelp;
    dialogEntries.packerDialog = runPacker;
}

void registerClearListeners() {
    addClearListener(playerClearListener);
    addClearListener(clearEditorForSong);
    addSongLoadedListener(editorSongLoaded);
    addInstrumentFilterListener(editorInstrumentFilter);
}

void clearWholeSong() {
    PlayerGuard guard;
    clearSong(kClearAll);
}

// What loading the song named on the command line has to tell on the first screen.
struct ArgumentLoad {
    const char* name = nullptr;   // null when no argument names a song
    std::string failure;          // the reason it was not loaded, empty when it was
    LoadNote note = LoadNote::None;
};

// The song named on the command line, read before the lock is taken. A failure also goes to
// standard error, where a script that started the tracker sees it.
ArgumentLoad loadSongArgument(int argc, char** argv) {
    ArgumentLoad load;
    const int index = findSongArgument(argc, argv);
    if (index < 0) return load;
    load.name = argv[index];
    std::vector<uint8_t> bytes;
    int loaded = 0;
    if (!readFileBytes(load.name, maxSongFileBytes(kChannels), bytes)) {
        load.failure = std::strerror(errno);
    } else {
        PlayerGuard guard;
        loaded = loadSongNoting(bytes.data(), bytes.size(), load.note);
    }
    if (loaded) noteSongFileUsed(load.name);
    if (!loaded && load.failure.empty()) load.failure = kNotASongFile;
    if (!load.failure.empty()) std::fprintf(stderr, "tessduo: Load failed: %s: %s\n", load.name, load.failure.c_str());
    return load;
}

void showArgumentLoad(const ArgumentLoad& load) {
    if (!load.name) return;
    if (!load.failure.empty()) showLoadFailure(load.name, load.failure.c_str());
    else showLoadNote(load.name, load.note);
}

// Every wait for a key, in the main loop and in every dialog: the recovery copy and the
// caption's mark follow the song.
void afterEveryFetch() {
    recoveryTick();
    setUnsavedMark(songHasUnsavedChanges());
    scopeTick();
}

void startRecoveryCopies() {
    startRecovery();
    setFetchListener(afterEveryFetch);
    setLostDisplayAction(flushRecoveryCopy);
}

}  // namespace

void runTracker(int argc, char** argv) {
    openResources();
    const std::string path = configPath();
    readConfiguration(path);
    replaceZeroSettings();
    if (!initConsole()) return;
    if (!parseOptions(argc, argv)) {
        showUsageScreen();
        return;
    }
    boundPlayerSettings();
    if (!startSound()) {
        showSoundFailure();
        return;
    }
    // Exit actions run in reverse order: sound shutdown, then the sound device (registered
    // when it was opened), then SDL (registered by the console).
    std::atexit(shutdownSound);
    // Before the sound stops, so no note arrives for a player that has gone.
    startMidiInput({settings.midiInput != 0, midiPortName});
    std::atexit(stopMidiInput);
    setFileDefaults();
    registerClearListeners();
    connectDialogs();
    clearChannelStates();
    clearWholeSong();
    const ArgumentLoad argumentLoad = loadSongArgument(argc, argv);
    endSongStatusKey();
    markSongInStep();
    startRecoveryCopies();
    setProcessorTimeSource(trackerMeterPanelLines);
    if (settings.scopeWindow) setScopesOpen(true);
    drawFullScreen();
    showArgumentLoad(argumentLoad);
    offerRecovery();
    runMainLoop();
    shutdownScopes();
    stopTrackerMeter();
    finishRecovery();
    writeConfiguration(path);
}
