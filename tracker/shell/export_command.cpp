// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/export_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/datafile.h"
#include "data/builtin_archive.h"
#include "packer/packed_file.h"
#include "packer/packer_dialog.h"
#include "packer/play_cost.h"
#include "packer/sid_addresses.h"
#include "packer/song_packer.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/cycles_command.h"
#include "shell/options.h"
#include "shell/settings_file.h"
#include "shell/startup_messages.h"
#include "shell/stem_render.h"
#include "shell/verify_command.h"
#include "song/file_io.h"
#include "song/settings.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "sound/audio_device.h"
#include "sound/c64_render.h"
#include "sound/offline_render.h"
#include "sound/player_timing.h"
#include "sound/sound_output.h"

#ifndef TESSDUO_VERSION
// A version defined by the build wins; without one, --version prints "tessduo unknown".
#define TESSDUO_VERSION "unknown"
#endif

namespace {

// Doubles as the preset status in runExportCommand, so a refused command line exits with it.
constexpr int kFailure = 1;
constexpr int kMaxPasses = 1000;
// These bytes are written twice: zero-length at the start to hold the place, and again at offset 0
// once the data size is known.
constexpr int kWavHeaderBytes = 44;
constexpr int kWavChannels = 2;
constexpr int kWavBitsPerSample = 16;
// The low byte of an address, which must be zero for a whole page: 1000 passes, 1080 leaves 80 and
// is refused.
constexpr int kPageMask = 0xFF;
// A chip address must be a multiple of 32: D400 and D420 pass, D410 leaves 10 hex and is refused.
constexpr int kSidAddressMask = 0x1F;
// The ceiling of --frames for --verify alone; --cycles is bounded by kMaxCyclesFrames.
constexpr int kMaxVerifyFrames = 1000000;

// The numbers in this text are typed by hand, while the parser takes its limits from constants
// such as kSubtunes and kMaxRenderSeconds, so a changed limit has to be changed here too. The text
// ends in a blank line because writeUsage lets writeUsageOptions print the slash options right
// after it.
constexpr const char* kUsage =
    "Usage: tessduo [options] [SONG]\n"
    "       tessduo --render SONG OUT.wav [--subtune N] [--seconds S | --passes N]\n"
    "                              [--stems | --c64 [--filter-curve X]] [options]\n"
    "       tessduo --pack SONG OUT [--kind N] [--format sid|prg|bin] [--start HEX]\n"
    "                              [--sid1 HEX] [--sid2 HEX] [options]\n"
    "       tessduo --cycles SONG [--subtune N] [--frames N] [--json] [options]\n"
    "       tessduo --verify SONG [--frames N] [options]\n"
    "       tessduo --help | --version\n"
    "\n"
    "--render writes the song as a 16-bit stereo WAV file (first SID left, second right) at\n"
    "the mixing rate, without a window or an audio device.\n"
    "  --subtune N   subtune 0..31 to play (default 0)\n"
    "  --seconds S   length in seconds (at most 3600)\n"
    "  --passes N    length in passes through the first channel's orderlist\n"
    "                (default length: until the song ends, at most 10 minutes)\n"
    "  --stems       also one mono WAV file per voice, OUT-ch1.wav .. OUT-ch6.wav,\n"
    "                each alone through its chip's filter and volume, and one per\n"
    "                chip, OUT-sid1.wav and OUT-sid2.wav (the mix's left and right)\n"
    "  --c64         instead, play the song packed as --pack packs it (a SID file) on an\n"
    "                emulated C64 with two SID chips (libsidplayfp, reSIDfp): the\n"
    "                Standard routine, the packer settings, the chip model /E on both,\n"
    "                and the render's length in play calls, at the C64's call rate\n"
    "  --filter-curve X  with --c64: the chip model's filter curve, 0 to 1 (default 0.5)\n"
    "--pack writes the packed song and playroutine as the packer dialog (F9) does; its\n"
    "warnings (a chip that will not be heard, a multiplier the playroutine cannot keep) go\n"
    "to standard error, and two SID chips at one address stop it.\n"
    "  --kind N      playroutine: 0 Standard, 1 Gamemusic\n"
    "  --format F    sid, prg or bin (default: OUT's extension, else the configuration)\n"
    "  --start HEX   start address, a whole page (like 1000 or $1000)\n"
    "  --sid1 HEX    first SID address (like D400)\n"
    "  --sid2 HEX    second SID address (like D500)\n"
    "                (defaults: the packer settings of the configuration file)\n"
    "--cycles packs the song as --pack does (Standard playroutine, the packer settings) and\n"
    "runs its play routine on an emulated 6502 for every packed subtune: the worst and the\n"
    "average cycles of a play call, in PAL and NTSC raster lines, the frame of the worst call\n"
    "and each channel's orderlist position, pattern and row there, and whether the speed\n"
    "multiplier's calls fit into a frame.\n"
    "  --subtune N   only this subtune\n"
    "  --frames N    frames per subtune (default: until the subtune ends, at most 10 minutes)\n"
    "  --json        one JSON object instead of text\n"
        "--verify packs the song with the packer settings of the configuration file and plays\n"
    "every packed subtune on an emulated 6502 beside the tracker's own player; it prints the\n"
    "first register difference of each subtune (frame, chip, register, both values) or that\n"
    "it plays as the tracker does, and exits with 1 on a difference. The differences the C64\n"
    "routine is documented to have are listed as such.\n"
    "  --frames N    frames compared per subtune at most (default: three minutes)\n"
    "                and fewer once the tracker's song ends and the routine stops\n"
    "The exports take the options /A /B /E /I /M /N /P /R /S below and check them: an\n"
    "unknown option or a value outside its range stops the export.\n"
    "\n";


// Settled by the first pass of parseRequest, before an option is judged, since belongsTo needs it.
enum class Mode { Render, Pack, Cycles, Verify };

// Filled by parseRequest and then only read by the exports. Numbers that may come from the
// configuration start at -1, which no accepted value can equal, so 0 stays a real choice (--kind
// 0).
struct ExportRequest {
    Mode mode = Mode::Render;
    std::string songPath, outPath;
    int subtune = 0;
    RenderLength length;
    int kind = -1, format = -1, start = -1, sid1 = -1, sid2 = -1;   // -1: from the settings
    // With -1, --cycles passes the value on unchanged, while --verify turns it into 0.
    int frames = -1;
    // subtuneGiven tells a typed --subtune 0 from the default 0: a render plays subtune 0 in both
    // cases, but --cycles reports on every packed subtune when none was given.
    bool json = false, subtuneGiven = false;
    bool stems = false;
    bool c64 = false;                  // --render on the emulated C64
    bool filterCurveGiven = false;
    double filterCurve = kDefaultFilterCurve;
    // The pointers are those of argv itself, not copies, so argv has to outlive the request.
    std::vector<char*> slashOptions;   // for parseOptions, program name first
    bool usage = false;                // /? among them
};

// A whole decimal number from..to.
bool parseInteger(const char* text, int from, int to, int& value) {
    // strtol would skip leading blanks and accept a sign, so the first character has to be a
    // digit: "", " 5", "+5" and "-1" are refused here.
    if (!*text || !std::isdigit(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    // strtol tells of an overflow through errno only and does not clear it on success; a value
    // left by an earlier call would refuse a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // A rest such as the x in "12x" leaves *end non-zero. On a refusal the value keeps what it
    // held.
    if (*end || errno || v < from || v > to) return false;
    value = static_cast<int>(v);
    return true;
}

// 1000, $1000 or 0x1000: one to four hex digits.
bool parseAddress(const char* text, int& value) {
    // Only one prefix is taken off, so "$0x1000" still has six characters left and is refused
    // below.
    if (text[0] == '$') ++text;
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    // Four digits keep the result within FFFF, so the strtol below cannot overflow; a bare "$" or
    // "0x" leaves no digits and is refused.
    const size_t digits = std::strlen(text);
    if (digits == 0 || digits > 4) return false;
    // With each character checked first, strtol reads to the end of the text, and no end pointer
    // is needed.
    for (size_t i = 0; i < digits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    value = static_cast<int>(std::strtol(text, nullptr, 16));
    return true;
}

// A decimal number from 0 to 1, such as 0, 0.25, .5 or 1.
bool parseUnitFraction(const char* text, double& value) {
    // Keeps out what strtod would take besides plain numbers: leading blanks, signs, "inf" and
    // "nan".
    if (!*text || !(std::isdigit(static_cast<unsigned char>(*text)) || *text == '.')) return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    // For a lone "." strtod converts nothing and leaves end at the dot, so it is refused. The
    // value is stored even when the answer is false, so a caller must not use it then.
    return !*end && value >= 0 && value <= 1;
}

// As parseUnitFraction, but zero is refused, because a render needs some length: 0.5 passes, 0
// does not, and kMaxRenderSeconds itself still does.
bool parseSeconds(const char* text, double& seconds) {
    if (!*text || !(std::isdigit(static_cast<unsigned char>(*text)) || *text == '.')) return false;
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return !*end && seconds > 0 && seconds <= kMaxRenderSeconds;
}

// The + 1 skips the first character of the extension, so names come without their dot. The
// comparison is exact: formatOfName lowers the case beforehand, while a --format value is compared
// as typed.
int formatNamed(const std::string& name) {
    for (int f = 0; f < kPackFormats; ++f)
        if (name == packFormatExtension(f) + 1) return f;
    return -1;
}

// The format an output name's extension names, or -1.
int formatOfName(const std::string& path) {
    // The last dot counts: "tune.v2.PRG" gives "prg".
    const size_t dot = path.rfind('.');
    // A dot with a slash after it belongs to a directory, so "songs.sid/out" has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return -1;
    std::string extension = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char can hold in a
    // non-ASCII name; hence the cast to unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return formatNamed(extension);
}

// Options that take a value; the render's --stems, --c64 and --filter-curve have branches of their
// own in parseRequest. --subtune is listed although --cycles takes it too, so ownersOf and
// belongsTo must test that name before they ask here.
bool isRenderOption(const std::string& a) {
    return a == "--subtune" || a == "--seconds" || a == "--passes";
}
// A name added here also needs a branch in takeOption, whose last branch takes whatever is left as
// --sid2.
bool isPackOption(const std::string& a) {
    return a == "--kind" || a == "--format" || a == "--start" || a == "--sid1" || a == "--sid2";
}
bool isCyclesOption(const std::string& a) { return a == "--json"; }

// The exports that take the option, for the message when another is given it.
const char* ownersOf(const std::string& a) {
    // The options two exports share come first; further down --subtune would be given to --render
    // alone.
    if (a == "--subtune") return "--render and --cycles";
    if (a == "--frames") return "--cycles and --verify";
    if (isRenderOption(a)) return "--render";
    return isCyclesOption(a) ? "--cycles" : "--pack";
}
// Must agree with ownersOf, which words the refusal. A name that no test knows ends up with
// --pack, so callers pass only names they have recognised.
bool belongsTo(const std::string& a, Mode mode) {
    if (a == "--subtune") return mode == Mode::Render || mode == Mode::Cycles;
    if (a == "--frames") return mode == Mode::Cycles || mode == Mode::Verify;
    if (isRenderOption(a)) return mode == Mode::Render;
    if (isCyclesOption(a)) return mode == Mode::Cycles;
    return mode == Mode::Pack;
}

// One option with its value into the request; false with a message.
bool takeOption(const std::string& a, const char* v, ExportRequest& r, bool& haveLength) {
    // The mode is known before the second pass of parseRequest starts, so an option may stand
    // before the export's own name: "--kind 1 --pack SONG OUT" works.
    if (!belongsTo(a, r.mode)) {
        exportFailure("%s belongs to %s", a.c_str(), ownersOf(a));
        return false;
    }
    bool ok = true;
    if (a == "--seconds" || a == "--passes") {
        // haveLength lives in parseRequest across the calls, so it stops --seconds with --passes,
        // and also either of them given twice.
        if (haveLength) {
            exportFailure("give only one of --seconds and --passes");
            return false;
        }
        haveLength = true;
    }
    if (a == "--subtune") {
        ok = parseInteger(v, 0, kSubtunes - 1, r.subtune);
        r.subtuneGiven = true;
    } else if (a == "--seconds") {
        r.length.end = RenderEnd::Seconds;
        ok = parseSeconds(v, r.length.seconds);
    } else if (a == "--passes") {
        r.length.end = RenderEnd::Passes;
        ok = parseInteger(v, 1, kMaxPasses, r.length.passes);
    } else if (a == "--frames") {
        // The upper bound depends on the export; at least one frame is required, so 0 never
        // arrives as a typed value.
        ok = parseInteger(v, 1, r.mode == Mode::Verify ? kMaxVerifyFrames : kMaxCyclesFrames, r.frames);
    } else if (a == "--kind") {
        ok = parseInteger(v, 0, kPlayroutineKinds - 1, r.kind);
    } else if (a == "--format") {
        // An unknown name stores -1 and fails the test; the request is then dropped, so that -1 is
        // not taken for "from the settings".
        ok = (r.format = formatNamed(v)) >= 0;
    } else if (a == "--start") {
        // Both tests are needed: "1001" is a good hex number, but its low byte is not zero.
        ok = parseAddress(v, r.start) && (r.start & kPageMask) == 0;
    } else if (a == "--sid1") {
        ok = parseAddress(v, r.sid1) && (r.sid1 & kSidAddressMask) == 0;
    } else {
        // Reached by elimination, so a new option needs its branch above this one.
        ok = parseAddress(v, r.sid2) && (r.sid2 & kSidAddressMask) == 0;
    }
    if (!ok) exportFailure("bad value for %s: %s", a.c_str(), v);
    return ok;
}

// The export options and the slash options; false with a message for a bad command line.
// The two names follow --render or --pack directly; an argument beginning with '/' or a
// single '-' anywhere else is a slash option as in a normal run.
bool parseRequest(int argc, char** argv, ExportRequest& r) {
    // parseOptions gets this list as if it were argv, so the program name has to fill the first
    // place.
    r.slashOptions.push_back(argv[0]);
    // Counts how often an export is named, not how many different ones: --pack given twice makes 2
    // and is refused as well.
    int modes = 0;
    for (int i = 1; i < argc; ++i) {
        // A null argument becomes an empty string, so the comparisons stay valid; in the second
        // pass it ends as an unexpected argument.
        const std::string a = argv[i] ? argv[i] : "";
        if (a == "--render" || a == "--pack" || a == "--cycles" || a == "--verify") {
            r.mode = a == "--render" ? Mode::Render
                     : a == "--pack" ? Mode::Pack
                     : a == "--cycles" ? Mode::Cycles
                                       : Mode::Verify;
            ++modes;
        }
    }
    // Each of these three alone is enough for runExportCommand to come here. Without an export
    // named, the general message below would not say what they need, so they get their own.
    for (const char* renderOnly : {"--stems", "--c64", "--filter-curve"}) {
        const auto named = [renderOnly](const char* a) { return a && std::strcmp(a, renderOnly) == 0; };
        if (modes == 0 && std::any_of(argv + 1, argv + argc, named)) {
            exportFailure("%s belongs to --render", renderOnly);
            return false;
        }
    }
    if (modes != 1) {
        exportFailure("choose one of --render, --pack, --cycles and --verify");
        return false;
    }
    bool haveLength = false;
    // The second pass takes the arguments in order; each branch that uses a value moves i past it,
    // so the value is not looked at as an option.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i] ? argv[i] : "";
        if (a == "--render" || a == "--pack") {
            // Both names must exist: for "tessduo --pack SONG" argc is 3 and i is 1, so i + 2
            // reaches argc and the command is refused.
            if (i + 2 >= argc) {
                exportFailure("%s needs a song and an output file", a.c_str());
                return false;
            }
            // Taken without a look at the first character, so an absolute path such as /home/tune
            // is a name here and not a slash option.
            r.songPath = argv[++i];
            r.outPath = argv[++i];
        } else if (a == "--cycles") {
            if (i + 1 >= argc) {
                exportFailure("--cycles needs a song");
                return false;
            }
            r.songPath = argv[++i];
        } else if (a == "--verify") {
            if (i + 1 >= argc) {
                exportFailure("--verify needs a song");
                return false;
            }
            r.songPath = argv[++i];
        } else if (a == "--stems") {
            if (r.mode != Mode::Render) {
                exportFailure("--stems belongs to --render");
                return false;
            }
            r.stems = true;
        } else if (a == "--c64") {
            if (r.mode != Mode::Render) {
                exportFailure("--c64 belongs to --render");
                return false;
            }
            r.c64 = true;
        } else if (a == "--filter-curve") {
            if (i + 1 >= argc) {
                exportFailure("--filter-curve needs a value");
                return false;
            }
            // The increment happens inside the test, so argv[i] in the message is already the
            // value and not the option.
            if (!parseUnitFraction(argv[++i], r.filterCurve)) {
                exportFailure("bad value for --filter-curve: %s (a number from 0 to 1)", argv[i]);
                return false;
            }
            // Whether --c64 is there too can only be judged after the loop, as it may follow
            // later.
            r.filterCurveGiven = true;
        } else if (a == "--json") {
            if (!belongsTo(a, r.mode)) {
                exportFailure("%s belongs to %s", a.c_str(), ownersOf(a));
                return false;
            }
            r.json = true;
        } else if (isRenderOption(a) || isPackOption(a) || a == "--frames") {
            if (i + 1 >= argc) {
                exportFailure("%s needs a value", a.c_str());
                return false;
            }
            if (!takeOption(a, argv[++i], r, haveLength)) return false;
        } else if (a.compare(0, 2, "--") == 0) {
            // Must stay ahead of the next branch, whose test for a single '-' would also accept
            // two.
            exportFailure("unknown option %s", a.c_str());
            return false;
        } else if (a.size() > 1 && (a[0] == '/' || a[0] == '-')) {
            // The help is only noted, so a bad argument further on still stops the command with
            // its own message. The option is added to the list all the same, but with usage set
            // the caller returns before parseOptions sees it.
            if (a[1] == '?') {
                r.usage = true;
            } else if (const std::string problem = exportOptionProblem(argv[i]); !problem.empty()) {
                exportFailure("%s", problem.c_str());
                return false;
            }
            r.slashOptions.push_back(argv[i]);
        } else {
            exportFailure("unexpected argument %s", a.c_str());
            return false;
        }
    }
    // Tested after the loop so that the two options may come in either order.
    if (r.filterCurveGiven && !r.c64) {
        exportFailure("--filter-curve belongs to --render --c64");
        return false;
    }
    if (r.c64 && r.stems) {
        exportFailure("give only one of --c64 and --stems: the C64 render has no stems");
        return false;
    }
    return true;
}

// The configuration file, then the slash options, with the bounds of a normal start.
void takeSettings(ExportRequest& r) {
    // The order decides who wins: the slash options are read after the file and replace its
    // values, and the bounds come last so that they hold for both sources.
    const std::string path = configPath();
    // An empty path means there is no file to read; the settings then go on from the values they
    // already hold.
    if (!path.empty()) loadSettings(path.c_str());
    replaceZeroSettings();
    parseOptions(static_cast<int>(r.slashOptions.size()), r.slashOptions.data());
    boundPlayerSettings();
}

// Puts the song into the global song that the player and the packer work on, so each export calls
// it before anything that looks at the song. False comes after a message.
bool loadSongFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path.c_str(), maxSongFileBytes(kChannels), bytes)) {
        exportFailure("cannot read %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // Registered before clearSong below, so the player's listener is already in place when the
    // song is cleared.
    addClearListener(playerClearListener);
    // Held until the function returns, so the player is locked out while its channel states and
    // the song are replaced.
    PlayerGuard guard;
    clearChannelStates();
    // The song is emptied before the load, so nothing an earlier song left can show through.
    clearSong(kClearAll);
    LoadNote note = LoadNote::None;
    if (!loadSongNoting(bytes.data(), bytes.size(), note)) {
        exportFailure("%s is not a song file (no song header)", path.c_str());
        return false;
    }
    // The tracker keeps what a short file holds; an export of it would quietly be wrong.
    if (note == LoadNote::EndsEarly) {
        exportFailure("%s is damaged (the file ends inside the song)", path.c_str());
        return false;
    }
    // As the tracker loads it, so both play the same song.
    if (note == LoadNote::ThreeChannelSong) exportFailure("%s: a three-channel song, converted to six channels", path.c_str());
    // A converted song is only a notice, though it is worded through exportFailure: the load still
    // counts as a success.
    return true;
}

// The output would replace the song file itself (the same name, a link to it, a hard link).
bool replacesSong(const ExportRequest& r) {
    // stat follows symbolic links, which is how a link to the song is recognised.
    struct stat song {}, out {};
    // An output that does not exist yet makes stat fail; that is the usual case and means there is
    // nothing to replace.
    if (stat(r.songPath.c_str(), &song) != 0 || stat(r.outPath.c_str(), &out) != 0) return false;
    // Inode numbers are unique only within one file system, so the device has to match as well.
    if (song.st_dev != out.st_dev || song.st_ino != out.st_ino) return false;
    exportFailure("%s is the song file %s; choose another output", r.outPath.c_str(), r.songPath.c_str());
    return true;
}

// --- --render -------------------------------------------------------------------------------

void wavHeader(uint8_t* h, int rate, uint32_t dataBytes) { writeWavHeader(h, rate, kWavChannels, dataBytes); }

// Set by SIGINT, SIGTERM and SIGHUP during a render, which then stops and removes its file.
volatile sig_atomic_t interrupted = 0;

// Only sets the flag, since little else is allowed in a signal handler; WavOutput::write looks at
// it before each block.
void noteInterruption(int) { interrupted = 1; }

// A signal ignored from the start (a background job's SIGINT) stays ignored.
void catchInterruptions() {
    // Zeroed, so sa_flags has no SA_RESTART: a blocking system call that a signal breaks off
    // returns EINTR instead of starting again.
    struct sigaction action {};
    action.sa_handler = noteInterruption;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        sigaction(signal, &action, &before);
        // The old action is known only after the new one has been installed, so an ignored signal
        // is put back afterwards.
        if (before.sa_handler == SIG_IGN) sigaction(signal, &before, nullptr);
    }
}

// Takes the sample blocks of a render and appends them to the atomic file behind the header, which
// the caller writes. It also keeps the reason for a stop, because the renderer itself reports only
// success or failure.
class WavOutput : public RenderOutput {
public:
    WavOutput(AtomicFile& file, int rate, bool showProgress)
        : file_(file), rate_(rate), showProgress_(showProgress),
          started_(std::chrono::steady_clock::now()) {}

    // Returns 1 to go on and 0 to stop the render.
    int write(const uint8_t* bytes, int frames) override {
        if (interrupted) {
            // The interruption is passed on as EINTR, by which the callers tell it from a failed
            // write and choose the message.
            error_ = EINTR;
            return 0;
        }
        // Four bytes a frame: two channels of 16 bits, the same as kWavFrameBytes, which is
        // defined further down.
        if (appendAtomicFile(file_, bytes, static_cast<size_t>(frames) * 4)) return 1;
        // Saved at once, since later library calls may change errno before the caller asks.
        error_ = errno;
        return 0;
    }
    void progress(int64_t frames, double fraction) override {
        if (!showProgress_) return;
        // The speed is seconds of sound per second of waiting: 441000 frames at 44100 Hz are 10
        // seconds, and done in 2 seconds they show as 5.0x.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const double speed = elapsed > 0 ? double(frames) / rate_ / elapsed : 0;
        // The carriage return without a newline redraws the same line, so the caller ends it with
        // a newline once the render is over.
        std::fprintf(stderr, "\rRendering %3d%%  %.1fx realtime", static_cast<int>(fraction * 100), speed);
        std::fflush(stderr);
    }
    // 0 when no write failed here; the callers then look for another reason or fall back to EIO.
    int error() const { return error_; }

private:
    // Borrowed: the caller begins, commits or aborts the file, and it must outlive this object.
    AtomicFile& file_;
    int rate_;
    bool showProgress_;
    std::chrono::steady_clock::time_point started_;
    int error_ = 0;
};

// 2 * 16 / 8 = 4 bytes.
constexpr int kWavFrameBytes = kWavChannels * kWavBitsPerSample / 8;
// The limit split for messages as minutes:seconds; 600 seconds would give 10 and 0, shown as
// 10:00.
constexpr int kLimitMinutes = kSongEndLimitSeconds / 60;
constexpr int kLimitSeconds = kSongEndLimitSeconds % 60;

// Said before the render starts: without it the user waits for a file of the whole limit.
void sayTheSongLoops(int rate) {
    // Frames times four plus the header: 26460000 frames make 105840044 bytes, said as 106 MB.
    const double bytes = double(renderFrameLimit(RenderLength{}, rate)) * kWavFrameBytes + kWavHeaderBytes;
    // A notice in spite of the function's name; the render goes on.
    exportFailure("the song loops; rendering up to the %d-minute limit (%d:%02d, %.0f MB); use --passes N or --seconds S "
         "for a shorter file",
         kLimitMinutes, kLimitMinutes, kLimitSeconds, bytes / 1e6);
}

bool songHasSubtune(const ExportRequest& r) {
    // The parser has only checked the number against kSubtunes; how many subtunes this song has is
    // known after loading. With 3 of them, 2 passes and 3 is refused.
    const int subtunes = layoutToSave().subtunes;
    if (r.subtune < subtunes) return true;
    exportFailure("%s has no subtune %d (subtunes 0..%d)", r.songPath.c_str(), r.subtune, subtunes - 1);
    return false;
}

// The file is good but shorter than asked for: say so.
void sayWhenTheLimitCutItShort(const ExportRequest& r, bool cutShort, bool loops) {
    // A length in seconds gets no message here, and a looping song none either, because
    // sayTheSongLoops spoke before the render.
    if (cutShort && r.length.end == RenderEnd::Passes) {
        exportFailure("the render stopped at the limit of %d seconds, before its %d passes", kMaxRenderSeconds,
             r.length.passes);
    } else if (cutShort && r.length.end == RenderEnd::SongEnd && !loops) {
        exportFailure("the song did not end within the %d-minute limit; the file holds its first %d:%02d", kLimitMinutes,
             kLimitMinutes, kLimitSeconds);
    }
}

// Plays the song through the tracker's own player into a temporary file that takes the output's
// name only at the end. Each failure after beginAtomicFile has to abort that file, and after a
// failed render or commit the stems as well.
int renderSong(const ExportRequest& r) {
    // The order matters: songHasSubtune reads the loaded song, and replacesSong must answer before
    // an output file is begun.
    if (!loadSongFile(r.songPath) || replacesSong(r) || !songHasSubtune(r)) return kFailure;
    // Before the temporary file exists, so that a signal from here on ends in the clean-up below
    // instead of killing the process.
    catchInterruptions();
    AtomicFile file;
    if (!beginAtomicFile(file, r.outPath.c_str())) {
        exportFailure("cannot write %s: %s", r.outPath.c_str(), std::strerror(errno));
        return kFailure;
    }
    // Null without --stems, which is why each later use tests it first.
    std::unique_ptr<StemRender> stems = r.stems ? std::make_unique<StemRender>() : nullptr;
    std::string stemFailed;
    if (stems && !stems->begin(r.outPath, stemFailed)) {
        exportFailure("cannot write %s: %s", stemFailed.c_str(), std::strerror(errno));
        abortAtomicFile(file);
        return kFailure;
    }
    // A failed start of the sound and a failed start of the stems are reported alike, and neither
    // leaves the mix's temporary file behind.
    if (!initOfflineSound(settings.bufferLengthMs, settings.mixRate, settings.sidModel,
                          settings.ntscTiming, settings.speedMultiplier, settings.interpolation) ||
        (stems && !stems->start())) {
        abortAtomicFile(file);
        exportFailure("out of memory");
        return kFailure;
    }
    // Read only after initOfflineSound has set the sound up; the header, the size estimate and the
    // progress all use this one rate.
    const int rate = audioDevice.sampleRate;
    // Only a render to the song's end has to know; with --seconds or --passes the && skips the
    // search for a loop.
    const bool loops = r.length.end == RenderEnd::SongEnd && subtuneLoops(r.subtune);
    if (loops) sayTheSongLoops(rate);
    uint8_t header[kWavHeaderBytes];
    // A data size of zero for now, because the number of frames is known only when the render has
    // ended.
    wavHeader(header, rate, 0);
    const bool showProgress = isatty(STDERR_FILENO) == 1;
    WavOutput output(file, rate, showProgress);
    int64_t frames = 0;
    bool cutShort = false;
    // The player has to be started before renderOffline draws sound from it.
    startPlay(kRequestPlayFromStart, 0, r.subtune);
    int ok = appendAtomicFile(file, header, sizeof header);
    // Taken before another call can change it; it matters only when the append failed.
    int error = errno;
    if (ok) {
        // With stems, the renderer writes to the stems' output, which is given the mix's output to
        // work with.
        ok = renderOffline(r.length, stems ? stems->output(output) : output, frames, &cutShort);
        error = output.error();
        // The stems are asked only when the mix's own output recorded no error, so an interruption
        // keeps its EINTR.
        if (stems && !ok && error == 0) error = stems->renderError(stemFailed);
        if (stems && ok) {
            // The function handed over lets finish notice a signal too, as WavOutput::write is no
            // longer called at this stage.
            ok = stems->finish(frames, rate, [] { return interrupted != 0; }, stemFailed);
            error = errno;
        }
    }
    // On success and failure alike, since the sound was set up in both cases.
    shutdownSound();
    if (showProgress) std::fputc('\n', stderr);
    if (ok) {
        // 44100 frames give 176400 bytes of data.
        wavHeader(header, rate, static_cast<uint32_t>(frames * kWavFrameBytes));
        bool stemsCommitted = false;
        // Each step runs only if the one before it succeeded. The mix is committed last, so its
        // name appears only when its header is final and its stems are in place.
        ok = writeAtomicFileAt(file, 0, header, sizeof header) &&
             (!stems || (stemsCommitted = stems->commit(stemFailed))) && commitAtomicFile(file);
        error = errno;
        // The mix failed after its stems were in place: they go too.
        if (!ok && stemsCommitted)
            for (const std::string& path : stemPaths(r.outPath)) unlink(path.c_str());
    }
    // Also reached when the commit itself failed; file and stems are given up before the message.
    // An interruption is named first, then a stem that could not be written, then the mix.
    if (!ok) {
        abortAtomicFile(file);
        if (stems) stems->abort();
        if (error == EINTR) exportFailure("interrupted, %s not written", r.outPath.c_str());
        else if (!stemFailed.empty())
            exportFailure("cannot write %s: %s", stemFailed.c_str(), std::strerror(error ? error : EIO));
        else exportFailure("cannot write %s: %s", r.outPath.c_str(), std::strerror(error ? error : EIO));
        return kFailure;
    }
    sayWhenTheLimitCutItShort(r, cutShort, loops);
    return 0;
}

// --- --pack ---------------------------------------------------------------------------------

}  // namespace

// For packer messages with one integer in them. The text is cut at 79 characters, and the blanks
// at its end are taken off before it is printed.
void failWithDialogMessage(const char* format, int value) {
    char text[80];
    std::snprintf(text, sizeof text, format, value);
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
    exportFailure("%s", text);
}

// Packs the global song and loads the play routine of the given kind into the result. The caller
// owns it; null means the message has already been printed, so the caller just returns.
std::unique_ptr<PackedSong> packSongForExport(int kind) {
    std::unique_ptr<PackedSong> packed = allocatePackedSong();
    // Set beforehand for a failed allocation, which has no message of its own; the later steps get
    // its address to put theirs there.
    const char* message = kOutOfMemoryMessage;
    int ok = 0;
    if (packed) {
        // The player is locked out only while the song is read; the block ends before the routine
        // is loaded.
        PlayerGuard guard;
        ok = packSongData(*packed, &message);
    }
    // ok stays 0 when the allocation failed, so the || stops before the null pointer is used.
    if (!ok || !loadPlayroutineImage(kind, *packed, &message)) {
        exportFailure("%s", message);
        return nullptr;
    }
    return packed;
}

namespace {

// Does not touch the exit status: a file with warnings is still written and counts as a success.
void warn(const std::string& text) { std::fprintf(stderr, "tessduo: warning: %s\n", text.c_str()); }

// The loaded song packed and resolved as the packer dialog does it with the packer settings as
// they stand, its warnings said; null after the packer's message.
std::unique_ptr<PackedSong> packLoadedSong() {
    const Settings& s = settings;
    std::unique_ptr<PackedSong> packed = packSongForExport(s.playroutineKind);
    if (!packed) return nullptr;
    const char* message = nullptr;
    // Can be asked only after packing, since the answer depends on the packed size as well as on
    // the start address.
    if (const char* problem = startAddressProblem(s.packStartAddress, packedTotalSize(*packed))) {
        failWithDialogMessage(problem, s.packStartAddress);
        return nullptr;
    }
    // Two chips in one lose half the channels for certain: refused. The other address
    // problems and a routine too slow for its multiplier are said, as the dialog says them.
    const std::vector<SidAddressWarning> sidWarnings = judgeSidAddresses(sidAddressChoice(packedTotalSize(*packed)));
    // The only address problem that stops the export; its message names the options that change
    // the addresses, and the other warnings are then not printed.
    if (sidsShareAChip(sidWarnings)) {
        for (const SidAddressWarning& w : sidWarnings)
            if (w.problem == SidProblem::SameChip)
                exportFailure("%s; give the chips different addresses (--sid1, --sid2)", w.text.c_str());
        return nullptr;
    }
    for (const SidAddressWarning& w : sidWarnings) warn(w.text);
    // The result is ready for writing only after this step, and the cost below is judged on the
    // resolved song.
    if (!resolvePackedSong(*packed, s.playroutineKind, &message)) {
        exportFailure("%s", message);
        return nullptr;
    }
    const std::string playCost =
        judgePlayCost(*packed, s.playroutineKind, packedPlacement(), s.speedMultiplier, s.ntscTiming);
    // An empty text means there is nothing to warn about.
    if (!playCost.empty()) warn(playCost);
    return packed;
}

// Changes the global settings for this run, because packLoadedSong and packedFileInfo take their
// values from there and not from the request.
int packSongFile(const ExportRequest& r) {
    Settings& s = settings;
    // Bounds what the configuration held; the values laid over it below were already checked in
    // takeOption.
    boundPackerSettings();
    if (r.kind >= 0) s.playroutineKind = r.kind;
    // --format wins over the extension, and the extension over the configuration: "out.prg" with
    // --format sid becomes a SID file under the name out.prg.
    if (r.format >= 0) s.packFormat = r.format;
    else if (formatOfName(r.outPath) >= 0) s.packFormat = formatOfName(r.outPath);
    if (r.start >= 0) s.packStartAddress = r.start;
    if (r.sid1 >= 0) s.sid1Address = r.sid1;
    if (r.sid2 >= 0) s.sid2Address = r.sid2;
    if (!loadSongFile(r.songPath) || replacesSong(r)) return kFailure;

    const std::unique_ptr<PackedSong> packed = packLoadedSong();
    if (!packed) return kFailure;
    if (!writePackedFile(r.outPath.c_str(), *packed, packedFileInfo())) {
        exportFailure("cannot write %s: %s", r.outPath.c_str(), std::strerror(errno));
        return kFailure;
    }
    return 0;
}

// --- --render --c64 ------------------------------------------------------------------------

// The C64's frames for a render that the tracker's length rule makes `trackerFrames` long. A
// length in seconds stays that long. Otherwise the length is the tracker's play calls, and
// the C64 plays them at its own call rate (a PAL frame there is 19656 cycles, 50.12 calls a
// second, where the tracker calls its player 50 times a second), so both renders end on the
// same call.
int64_t c64RenderFrames(const RenderLength& length, int64_t trackerFrames, int rate) {
    if (length.end == RenderEnd::Seconds) return trackerFrames;
    const Settings& s = settings;
    // For example, at 44100 Hz and 50 calls a second a call lasts 882 samples, so 882000 tracker
    // frames are 1000 calls. At 19656 cycles each on a PAL machine of about 985248 Hz they take
    // 19.95 seconds instead of 20, or about 879800 frames.
    const double calls = double(trackerFrames) / samplesPerPlayerFrame(rate);
    const double seconds = calls * sidFileCallCycles(s.ntscTiming, s.speedMultiplier) / c64ClockHz(s.ntscTiming);
    return std::llround(seconds * rate);
}

// Packs the song, finds the length with the tracker's player, and then renders the packed song on
// the emulated machine. The packing comes first, so a song that cannot be packed fails before an
// output file is begun.
int renderSongOnC64(const ExportRequest& r) {
    Settings& s = settings;
    boundPackerSettings();
    // A SID player calls the Standard routine itself; a Gamemusic file leaves that to a game.
    s.playroutineKind = kPlayroutineStandard;
    // Fixed whatever the configuration says, because renderOnC64 is handed the bytes of a SID
    // file.
    s.packFormat = kFormatSid;
    if (!loadSongFile(r.songPath) || replacesSong(r) || !songHasSubtune(r)) return kFailure;
    const std::unique_ptr<PackedSong> packed = packLoadedSong();
    if (!packed) return kFailure;
    // The SID file exists only in memory; only the WAV file reaches the disk.
    ByteWriter sidFile;
    buildPackedFile(sidFile, *packed, packedFileInfo());

    // The length comes from the tracker's own player, run alone to the end the rule finds.
    const int rate = boundMixRate(s.mixRate);
    // renderSong hands the same two settings to initOfflineSound, which is not called here. They
    // have to stand before the length is counted, as it is measured in play calls.
    setPlayerTiming(s.ntscTiming, s.speedMultiplier);
    const bool loops = r.length.end == RenderEnd::SongEnd && subtuneLoops(r.subtune);
    if (loops) sayTheSongLoops(rate);
    // Starts the player that renderLengthFrames then runs to find the end.
    startPlay(kRequestPlayFromStart, 0, r.subtune);
    bool cutShort = false;
    const int64_t trackerFrames = renderLengthFrames(r.length, rate, &cutShort);

    C64Render render;
    render.subtune = r.subtune;
    render.sampleRate = rate;
    render.sidModel = s.sidModel;
    render.filterCurve = r.filterCurve;
    render.ntscTiming = s.ntscTiming;
    render.interpolation = s.interpolation;
    // Fixed before the render begins, which is why the final header counts render.frames and not
    // frames reported back.
    render.frames = c64RenderFrames(r.length, trackerFrames, rate);

    // Comes after the length is found, so a signal before this point ends the process the usual
    // way; there is no temporary file yet.
    catchInterruptions();
    AtomicFile file;
    if (!beginAtomicFile(file, r.outPath.c_str())) {
        exportFailure("cannot write %s: %s", r.outPath.c_str(), std::strerror(errno));
        return kFailure;
    }
    uint8_t header[kWavHeaderBytes];
    wavHeader(header, rate, 0);
    const bool showProgress = isatty(STDERR_FILENO) == 1;
    WavOutput output(file, rate, showProgress);
    std::string problem;
    int ok = appendAtomicFile(file, header, sizeof header);
    int error = errno;
    if (ok) {
        // Two ways to fail: problem gets a text when the emulation cannot do the job, while file
        // errors and interruptions are kept in output.
        ok = renderOnC64(sidFile.bytes, render, output, problem);
        error = output.error();
    }
    if (showProgress) std::fputc('\n', stderr);
    if (ok) {
        wavHeader(header, rate, static_cast<uint32_t>(render.frames * kWavFrameBytes));
        ok = writeAtomicFileAt(file, 0, header, sizeof header) && commitAtomicFile(file);
        error = errno;
    }
    if (!ok) {
        abortAtomicFile(file);
        // The text of the emulation goes first, because output.error() may be 0 in that case and
        // would say only EIO.
        if (!problem.empty()) exportFailure("%s; %s not written", problem.c_str(), r.outPath.c_str());
        else if (error == EINTR) exportFailure("interrupted, %s not written", r.outPath.c_str());
        else exportFailure("cannot write %s: %s", r.outPath.c_str(), std::strerror(error ? error : EIO));
        return kFailure;
    }
    sayWhenTheLimitCutItShort(r, cutShort, loops);
    return 0;
}

// Only fills the buffer of standard output; the callers follow it with flushStandardOutput to
// learn whether it arrived.
void writeUsage() {
    std::fputs(kUsage, stdout);
    writeUsageOptions(stdout);
}

// 0, or 1 with a message when what went to standard output did not arrive (a full disk, a
// closed stream), so a script does not take a missing text for a success.
int flushStandardOutput() {
    // Both tests are needed: a write may have failed earlier, when the full buffer was emptied,
    // and then fflush can succeed while the error flag is still set.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    exportFailure("cannot write the standard output: %s", std::strerror(errno ? errno : EIO));
    return kFailure;
}

int cyclesOfSongFile(const ExportRequest& r) {
    if (!loadSongFile(r.songPath)) return kFailure;
    // Turns the default subtune 0 into -1, so every packed subtune is reported unless one was
    // asked for.
    const CyclesRequest request{r.songPath, r.subtuneGiven ? r.subtune : -1, r.frames, r.json};
    if (reportPlayCycles(request) != 0) return kFailure;
    return flushStandardOutput();
}

}  // namespace

// Returns true when the command line was an export, a help or a version request, with the exit
// code in status, even when it failed. False leaves status untouched and the normal start to the
// caller.
bool runExportCommand(int argc, char** argv, int& status) {
    bool exportMode = false;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string a = argv[i];
        // Found anywhere on the line, even after an export: "--pack SONG --help" prints the usage
        // and packs nothing.
        if (a == "--help") {
            writeUsage();
            status = flushStandardOutput();
            return true;
        }
        if (a == "--version") {
            std::printf("tessduo %s\n", TESSDUO_VERSION);
            status = flushStandardOutput();
            return true;
        }
        // The render's own options too, so that without --render they are refused rather than
        // started as a song.
        if (a == "--render" || a == "--pack" || a == "--cycles" || a == "--verify" || a == "--stems" ||
            a == "--c64" || a == "--filter-curve")
            exportMode = true;
    }
    if (!exportMode) return false;

    ExportRequest request;
    // Preset, so a return after a refused command line needs no assignment.
    status = kFailure;
    if (!parseRequest(argc, argv, request)) return true;
    // Before the settings are read or a song is opened, so the help does not depend on either.
    if (request.usage) {
        writeUsage();
        status = flushStandardOutput();
        return true;
    }
    // Beyond a file size limit a write fails (EFBIG) instead of killing the process, which
    // would leave its temporary file behind.
    signal(SIGXFSZ, SIG_IGN);
    openArchive(builtinArchive, builtinArchiveSize);
    takeSettings(request);
    if (request.mode == Mode::Verify) {
        // -1, meaning no --frames, is passed on as 0.
        status = loadSongFile(request.songPath) ? verifySong(request.songPath, request.frames < 0 ? 0 : request.frames)
                                                : kFailure;
        const int flushed = flushStandardOutput();
        // A failed output turns a success into 1, but must not replace a status the verification
        // has already set.
        if (status == 0) status = flushed;
        return true;
    }
    if (request.mode == Mode::Cycles)
        status = cyclesOfSongFile(request);
    else if (request.mode == Mode::Render)
        status = request.c64 ? renderSongOnC64(request) : renderSong(request);
    else
        status = packSongFile(request);
    return true;
}

// Takes printf arguments and adds the program's name and the newline, so messages come without
// either. It neither ends the process nor sets a status, which is why notices can use it too. Text
// from elsewhere goes through "%s", so a percent sign in a file name is not read as a format.
void exportFailure(const char* format, ...) {
    std::fputs("tessduo: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}
