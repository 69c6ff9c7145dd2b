// SPDX-License-Identifier: GPL-2.0-or-later
// The scope window as the tracker uses it: the window (console/scope_window.h), the feed of
// the heard sound (sound/scope_feed.h), its picture (editor/scope_screen.h) and the
// raster-time meter of its processor-time panel (shell/routine_meter_feed.h) opened and
// closed together, with settings.scopeWindow following, so the configuration file keeps
// whether it was open.
#pragma once

#include <string>
#include <vector>

#include "editor/scope_screen.h"

// Opens (1) or closes (0) the window and its feed. A window SDL cannot give leaves it closed.
void setScopesOpen(bool open);
void toggleScopes();
bool scopesOpen();

// After every key fetch, in the main loop and in every dialog: the close button closes the
// scopes; every second tick the picture is drawn from the moment being heard.
void scopeTick();

// At the end of the run: closes the window and stops the feed, leaving the setting as it is.
void shutdownScopes();

// Gives the processor-time panel its lines (see drawProcessorTimePanel); null shows that
// nothing measures it.
using ProcessorTimeSource = std::vector<ProcessorTimeLine> (*)();
void setProcessorTimeSource(ProcessorTimeSource source);
