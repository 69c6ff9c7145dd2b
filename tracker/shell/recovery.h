// SPDX-License-Identifier: GPL-2.0-or-later
// Recovery copies: while the song has unsaved changes, a copy of it in the song file format
// is kept in the recovery folder (settings_file.h), so a crash, a kill or a lost session loses
// at most a few seconds of work. Each running tracker has a copy of its own, named by its
// process and start time:
//   ID.lock  held with flock while the tracker runs, so others leave its copy alone
//   ID.sng   the copy, written atomically
//   ID.info  which file the song belongs to and when it was loaded from or saved to it
// A copy left by a tracker that is gone is offered at the next start; one declined is kept
// aside as kept-DATE-NAME.sng, the ten newest of them.
#pragma once

#include <cstdint>
#include <string>

#include "shell/song_status.h"

// A change not yet in the copy is written at the latest this long after it.
constexpr int kRecoveryDelayMs = 5000;
constexpr int kKeptRecoveryCopies = 10;

// Takes this run's place in the recovery folder (creating it) and lets every key fetch bring
// the copy up to date. 0 when there is no folder to use; the tracker then runs without.
int startRecovery();

// After every fetch: removes the copy once the song is in step with its file again, writes it
// kRecoveryDelayMs after the first change it lacks, at once when a close was requested.
void recoveryTick();

// Brings the copy up to date now when the song has unsaved changes (the display is gone).
void flushRecoveryCopy();

// At the end of the run: a close request with unsaved changes leaves the copy up to date for
// the next start; any other end (the musician's own quit, or nothing unsaved) removes it.
void finishRecovery();

// The copies of trackers that have ended, newest first, each asked about on the bottom row
// when it is newer than its file (or belongs to none): "y" loads it as one undo step and the
// song belongs to the file it was copied from; any other answer keeps it aside. A copy older
// than its file is kept aside without asking. Ends after a "y" or a close request.
void offerRecovery();

// For tests and benchmarks: the locked part of a write (the song's tables copied out under
// the player lock), and the name of this run's copy.
void copySongForRecovery();
std::string recoveryCopyPath();

// The side file's text and its reading; a missing or damaged file gives no source.
std::string recoveryInfoText(const SongSource& source);
SongSource parseRecoveryInfo(const std::string& text);
