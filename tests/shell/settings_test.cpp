// SPDX-License-Identifier: GPL-2.0-or-later
// Settings as a run sees them: the configuration file, the zero replacements, the options
// and the player bounds, then the file written back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "shell/options.h"
#include "shell/settings_file.h"
#include "song/settings.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Field = int32_t Settings::*;

// Pairs a pointer to member with its name, so that one loop can compare all the listed fields and
// a failure can say which one differs.
struct NamedField {
    const char* name;
    Field field;
};

// File order.
const NamedField kFields[] = {
    {"bufferLengthMs", &Settings::bufferLengthMs},
    {"mixRate", &Settings::mixRate},
    {"hardsidDevice1", &Settings::hardsidDevice1},
    {"hardsidDevice2", &Settings::hardsidDevice2},
    {"sidModel", &Settings::sidModel},
    {"ntscTiming", &Settings::ntscTiming},
    {"packFormat", &Settings::packFormat},
    {"packStartAddress", &Settings::packStartAddress},
    {"reservedSetting", &Settings::reservedSetting},
    {"playroutineKind", &Settings::playroutineKind},
    {"noteEntryLayout", &Settings::noteEntryLayout},
    {"highlightStep", &Settings::highlightStep},
    {"speedMultiplier", &Settings::speedMultiplier},
    {"sid2Address", &Settings::sid2Address},
    {"hardRestartFrames", &Settings::hardRestartFrames},
    {"hardRestartAdsr", &Settings::hardRestartAdsr},
    {"sid1Address", &Settings::sid1Address},
    {"interpolation", &Settings::interpolation},
    {"scopeWindow", &Settings::scopeWindow},
    {"routineCycleLimit", &Settings::routineCycleLimit},
    {"midiInput", &Settings::midiInput},
};

// What saveSettings writes for untouched start values: the 21 numbers of kFields in that order,
// one space between them and no line end. The decimals include addresses: 54528 is 0xD500, 3840 is
// 0x0F00 and 54272 is 0xD400.
constexpr const char* kDefaultFileBytes =
    "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1";

using Changes = std::vector<std::pair<Field, int32_t>>;

// Builds the expected values from a fresh Settings and leaves the global one alone. A test
// therefore lists only what differs; a field that is not listed must still hold its start value.
Settings startValuesWith(const Changes& changes) {
    Settings s;
    for (const auto& [field, value] : changes) s.*field = value;
    return s;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a mismatch in
// the caller's comparison. Binary mode keeps the bytes as they are on disk.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on file
// before the caller goes on to load them. Earlier contents are truncated.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Checks the global settings, not a passed object. It uses EXPECT, so one run reports every field
// that differs. hardRestartTicks and rawDump are not in kFields and need their own checks.
void expectSettings(const Settings& expected, const char* when) {
    for (const NamedField& f : kFields) {
        EXPECT_EQ(settings.*f.field, expected.*f.field) << f.name << " " << when;
    }
}

// A temporary folder as XDG_CONFIG_HOME, and the settings back at their start values.
class ConfigFolder : public ::testing::Test {
protected:
    // An ASSERT that fails here keeps the test body from running, so no test goes on without its
    // own folder. The variable has to be set before a test asks configPath() for the location.
    void SetUp() override {
        ASSERT_FALSE(folder_.path.empty());
        root = folder_.path;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        settings = Settings{};
    }
    // settings is a global that all tests in the process share, so it is reset here as well as in
    // SetUp; tests without this fixture then find the start values too.
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        settings = Settings{};
    }
    // Spells the expected location out instead of asking configPath(), so the two can be checked
    // against each other. It stays below root even when a test points XDG_CONFIG_HOME elsewhere.
    fs::path configFile() const { return root / "tessduo" / "tessduo.cfg"; }

    TempDir folder_{"tessduo-shell"};
    fs::path root;   // folder_, removed after TearDown
};

// One start-up: what is on disk, what is on the command line, and what must be in the settings
// once loading, zero replacement, options and bounds have all run.
struct RunCase {
    const char* name;
    // Null and "" are different cases: with null loadSettings must return 0, while an empty file
    // exists and must give 1.
    const char* file;                   // configuration file bytes, or null for no file
    std::vector<const char*> options;   // argv after the program name
    Changes expected;                   // against the start values, after the bounds
    // Speed multiplier times hard restart frames, both after the bounds: /S5 with the usual two
    // frames gives 10, /R1 with /S3 gives 3, and /S99 is first cut to 32 and gives 64.
    int32_t hardRestartTicks;
    // Kept apart from the expected changes because the configuration file does not hold it; of
    // these rows only the one with /w expects 1.
    uint8_t rawDump;
};

// Out-of-range values follow two rules. Speed, hard restart frames and highlight step go to the
// nearest bound: 1 to 32, 1 to 2, and 2 to 80. Pack format, note entry layout, SID addresses and
// the cycle limit go back to the start value. The ADSR value keeps its low 16 bits: 109517 is
// 0x1ABCD and becomes 0xABCD. A start address within 16 bits loses its low byte: 4224 is 0x1080
// and becomes 0x1000. Reading stops at the first bad number, and the fields after it keep their
// start values.
const RunCase kRunCases[] = {
    {"no file, no options", nullptr, {}, {}, 2, 0},
    {"file with two numbers", "100 22050", {}, {{&Settings::bufferLengthMs, 100}, {&Settings::mixRate, 22050}}, 2, 0},
    {"/S0 gives speed 1", nullptr, {"/S0"}, {{&Settings::speedMultiplier, 1}}, 2, 0},
    {"/S0 after /S7", nullptr, {"/S7", "/S0"}, {{&Settings::speedMultiplier, 1}}, 2, 0},
    {"/S99 gives speed 32", nullptr, {"/S99"}, {{&Settings::speedMultiplier, 32}}, 64, 0},
    {"/S5", nullptr, {"/S5"}, {{&Settings::speedMultiplier, 5}}, 10, 0},
    {"/K3 gives layout 0", nullptr, {"/K1", "/K3"}, {{&Settings::noteEntryLayout, 0}}, 2, 0},
    {"/K2", nullptr, {"/K2"}, {{&Settings::noteEntryLayout, 2}}, 2, 0},
    {"/R5 gives two frames", nullptr, {"/R5"}, {{&Settings::hardRestartFrames, 2}}, 2, 0},
    {"/R0 gives one frame", nullptr, {"/R0"}, {{&Settings::hardRestartFrames, 1}}, 1, 0},
    {"/R1 with /S3", nullptr, {"/R1", "/S3"}, {{&Settings::hardRestartFrames, 1}, {&Settings::speedMultiplier, 3}}, 3, 0},
    {"/A0F09", nullptr, {"/A0F09"}, {{&Settings::hardRestartAdsr, 0x0F09}}, 2, 0},
    {"/A1ABCD keeps the low 16 bits", nullptr, {"/A1ABCD"}, {{&Settings::hardRestartAdsr, 0xABCD}}, 2, 0},
    {"/A with 0x prefix", nullptr, {"/a0x12"}, {{&Settings::hardRestartAdsr, 0x12}}, 2, 0},
    {"/A-1", nullptr, {"/A-1"}, {{&Settings::hardRestartAdsr, 0xFFFF}}, 2, 0},
    {"/B100 then /B300", nullptr, {"/B100", "/B300"}, {{&Settings::bufferLengthMs, 300}}, 2, 0},
    {"-m22050", nullptr, {"-m22050"}, {{&Settings::mixRate, 22050}}, 2, 0},
    {"/M22050", nullptr, {"/M22050"}, {{&Settings::mixRate, 22050}}, 2, 0},
    {"devices, model, interpolation", nullptr, {"/H1", "-d2", "/e1", "/I7"},
     {{&Settings::hardsidDevice1, 1}, {&Settings::hardsidDevice2, 2}, {&Settings::sidModel, 1}, {&Settings::interpolation, 7}}, 2, 0},
    {"/N", nullptr, {"/N"}, {{&Settings::ntscTiming, 1}}, 2, 0},
    {"/P after /N", nullptr, {"/N", "-p"}, {}, 2, 0},
    {"/P over the file", "200 44100 0 0 0 1", {"/P"}, {}, 2, 0},
    {"/W is not stored", nullptr, {"/w"}, {}, 2, 1},
    {"options override the file", "100 22050", {"/B50"}, {{&Settings::bufferLengthMs, 50}, {&Settings::mixRate, 22050}}, 2, 0},
    {"ignored arguments", nullptr, {"song.sng", "/X5", "/Z", "-", "/", "", "S4"}, {}, 2, 0},
    {"value that does not parse", nullptr, {"/S7", "/Sabc", "/S", "/B", "/Bms", "/Axyz", "/K-", "/R+"},
     {{&Settings::speedMultiplier, 7}}, 14, 0},
    {"value too large for 32 bits", nullptr, {"/B99999999999", "/A123456789"}, {}, 2, 0},
    {"largest 32-bit value", nullptr, {"/B4294967295"}, {{&Settings::bufferLengthMs, -1}}, 2, 0},
    {"value ends at the first other character", nullptr, {"/B12ms", "/M8000Hz", "/AFFZ"},
     {{&Settings::bufferLengthMs, 12}, {&Settings::mixRate, 8000}, {&Settings::hardRestartAdsr, 0xFF}}, 2, 0},
    {"signs as %u reads them", nullptr, {"/S+4", "/K1", "/K-1", "/R-1"},
     {{&Settings::speedMultiplier, 4}, {&Settings::noteEntryLayout, 0}, {&Settings::hardRestartFrames, 1}}, 4, 0},
    {"/S-1 reads as a large number", nullptr, {"/S-1"}, {{&Settings::speedMultiplier, 32}}, 64, 0},
    {"letters in either case", nullptr, {"/s4", "-K1", "/r1"},
     {{&Settings::speedMultiplier, 4}, {&Settings::noteEntryLayout, 1}, {&Settings::hardRestartFrames, 1}}, 4, 0},

    // Zero in the file.
    {"zero highlight step and SID address", "200 44100 0 0 0 0 1 4096 252 0 0 0 1 54528 2 3840 0 0", {}, {}, 2, 0},
    {"zero speed and hard restart", "200 44100 0 0 0 0 1 4096 252 0 0 4 0 54528 0 3840 54272 0", {},
     {{&Settings::speedMultiplier, 1}, {&Settings::hardRestartFrames, 1}}, 1, 0},
    {"other zeros stay", "0 0 0 0 0 0 0 0 0 0 0 4 1 0 2 0 54272 0", {},
     {{&Settings::bufferLengthMs, 0}, {&Settings::mixRate, 0}, {&Settings::packFormat, 0}, {&Settings::packStartAddress, 0},
      {&Settings::reservedSetting, 0}, {&Settings::sid2Address, 0}, {&Settings::hardRestartAdsr, 0}}, 2, 0},

    // Damaged files.
    {"empty file", "", {}, {}, 2, 0},
    {"garbage", "hello world", {}, {}, 2, 0},
    {"binary bytes", "\x01\xff\x80\x7f", {}, {}, 2, 0},
    {"stops at the first bad value", "100 abc 5", {}, {{&Settings::bufferLengthMs, 100}}, 2, 0},
    {"comma separated", "100,22050", {}, {{&Settings::bufferLengthMs, 100}}, 2, 0},
    {"number followed by letters", "12abc 5", {}, {{&Settings::bufferLengthMs, 12}}, 2, 0},
    {"lone minus", "100 - 5", {}, {{&Settings::bufferLengthMs, 100}}, 2, 0},
    {"any whitespace", "\n 100\t\r\n22050\v\f1 ", {}, {{&Settings::bufferLengthMs, 100}, {&Settings::mixRate, 22050}, {&Settings::hardsidDevice1, 1}}, 2, 0},
    {"signs", "+100 -5", {}, {{&Settings::bufferLengthMs, 100}, {&Settings::mixRate, -5}}, 2, 0},
    {"32-bit extremes", "2147483647 -2147483648 000000000000000000000000007", {},
     {{&Settings::bufferLengthMs, 2147483647}, {&Settings::mixRate, INT32_MIN}, {&Settings::hardsidDevice1, 7}}, 2, 0},
    {"too large stops reading", "100 2147483648 5", {}, {{&Settings::bufferLengthMs, 100}}, 2, 0},
    {"too small stops reading", "100 -2147483649 5", {}, {{&Settings::bufferLengthMs, 100}}, 2, 0},
    {"huge first number", "99999999999999999999999999999999 22050", {}, {}, 2, 0},
    {"values after the stored ones", "1 2 3 4 5 1 2 4096 9 1 1 5 3 54528 1 3840 54272 1 1 77 88", {},
     {{&Settings::bufferLengthMs, 1}, {&Settings::mixRate, 2}, {&Settings::hardsidDevice1, 3}, {&Settings::hardsidDevice2, 4},
      {&Settings::sidModel, 5}, {&Settings::ntscTiming, 1}, {&Settings::packFormat, 2}, {&Settings::reservedSetting, 9},
      {&Settings::playroutineKind, 1}, {&Settings::noteEntryLayout, 1}, {&Settings::highlightStep, 5},
      {&Settings::speedMultiplier, 3}, {&Settings::hardRestartFrames, 1}, {&Settings::interpolation, 1},
      {&Settings::scopeWindow, 1}, {&Settings::routineCycleLimit, 77}}, 3, 0},

    // The raster-time meter's cycle limit, after the scope window's value; a file of eighteen
    // keeps 3500.
    {"eighteen values keep the cycle limit", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0", {}, {}, 2, 0},
    {"cycle limit read", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 2800", {},
     {{&Settings::routineCycleLimit, 2800}}, 2, 0},
    {"cycle limit 65535 read, then /L1", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 65535", {"/L1"},
     {{&Settings::routineCycleLimit, 1}}, 2, 0},
    {"cycle limit 0", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 0", {}, {}, 2, 0},
    {"negative cycle limit", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 -9", {}, {}, 2, 0},
    {"cycle limit past 16 bits", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 65536", {}, {}, 2, 0},
    {"/L sets the cycle limit", nullptr, {"/L4200"}, {{&Settings::routineCycleLimit, 4200}}, 2, 0},
    {"/L overrides the file", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 2800", {"-l3000"},
     {{&Settings::routineCycleLimit, 3000}}, 2, 0},
    {"/L outside 1..65535 changes nothing", nullptr, {"/L2000", "/L0", "/L65536", "/L-1", "/Lx"},
     {{&Settings::routineCycleLimit, 2000}}, 2, 0},
    {"speed and hard restart out of bounds", "200 44100 0 0 0 0 1 4096 252 0 0 4 1000 54528 -7 3840 54272 0", {},
     {{&Settings::speedMultiplier, 32}, {&Settings::hardRestartFrames, 1}}, 32, 0},
    {"negative speed, long hard restart", "200 44100 0 0 0 0 1 4096 252 0 0 4 -3 54528 9 3840 54272 0", {},
     {{&Settings::speedMultiplier, 1}, {&Settings::hardRestartFrames, 2}}, 2, 0},
    {"pack format 3", "200 44100 0 0 0 0 3", {}, {}, 2, 0},
    {"pack format -1", "200 44100 0 0 0 0 -1", {}, {}, 2, 0},
    {"pack format 2 kept", "200 44100 0 0 0 0 2", {}, {{&Settings::packFormat, 2}}, 2, 0},
    {"start address inside a page", "200 44100 0 0 0 0 1 4224", {}, {{&Settings::packStartAddress, 0x1000}}, 2, 0},
    {"start address at the top", "200 44100 0 0 0 0 1 65535", {}, {{&Settings::packStartAddress, 0xFF00}}, 2, 0},
    {"start address past 16 bits", "200 44100 0 0 0 0 1 65536", {}, {}, 2, 0},
    {"negative start address", "200 44100 0 0 0 0 1 -256", {}, {}, 2, 0},
    {"note entry layout 7", "200 44100 0 0 0 0 1 4096 252 0 7", {}, {}, 2, 0},
    {"note entry layout -1", "200 44100 0 0 0 0 1 4096 252 0 -1", {}, {}, 2, 0},
    {"highlight step 1", "200 44100 0 0 0 0 1 4096 252 0 0 1", {}, {{&Settings::highlightStep, 2}}, 2, 0},
    {"highlight step 81", "200 44100 0 0 0 0 1 4096 252 0 0 81", {}, {{&Settings::highlightStep, 80}}, 2, 0},
    {"highlight step -4", "200 44100 0 0 0 0 1 4096 252 0 0 -4", {}, {{&Settings::highlightStep, 2}}, 2, 0},
    {"highlight step 80 kept", "200 44100 0 0 0 0 1 4096 252 0 0 80", {}, {{&Settings::highlightStep, 80}}, 2, 0},
    {"hard restart ADSR past 16 bits", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 109517", {},
     {{&Settings::hardRestartAdsr, 0xABCD}}, 2, 0},
    {"negative hard restart ADSR", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 -1", {},
     {{&Settings::hardRestartAdsr, 0xFFFF}}, 2, 0},
    {"SID addresses past 16 bits", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 70000 2 3840 -1 0", {}, {}, 2, 0},
    // The scope window's value, appended after the eighteen.
    {"an eighteen-value file leaves the scopes closed", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 1", {},
     {{&Settings::interpolation, 1}}, 2, 0},
    {"scopes open in the file", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 1", {},
     {{&Settings::scopeWindow, 1}}, 2, 0},
    {"scope value 2 is closed", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 2", {}, {}, 2, 0},
    {"scope value -1 is closed", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 -1", {}, {}, 2, 0},
    {"/O1 over an eighteen-value file", "100 22050", {"/O1"},
     {{&Settings::bufferLengthMs, 100}, {&Settings::mixRate, 22050}, {&Settings::scopeWindow, 1}}, 2, 0},
    {"/O0 over open scopes", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 1", {"-o0"}, {}, 2, 0},
    {"/O5 opens, /O alone changes nothing", nullptr, {"/O5", "/O", "/Ox"}, {{&Settings::scopeWindow, 1}}, 2, 0},
    {"SID addresses kept", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54560 2 3840 56832 0", {},
     {{&Settings::sid2Address, 0xD520}, {&Settings::sid1Address, 0xDE00}}, 2, 0},

    // The MIDI input switch, after the scope window's value and the cycle limit.
    {"MIDI off in the file", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 0", {},
     {{&Settings::midiInput, 0}}, 2, 0},
    {"MIDI switch other than 0 is on", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 -5", {},
     {}, 2, 0},
    {"a file without the MIDI switch leaves MIDI on", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 1 2800",
     {}, {{&Settings::scopeWindow, 1}, {&Settings::routineCycleLimit, 2800}}, 2, 0},
    {"/J0 turns MIDI off", nullptr, {"/J0"}, {{&Settings::midiInput, 0}}, 2, 0},
    {"/J1 turns it on again", "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 0", {"/J1"}, {},
     2, 0},
    {"/J with a port name turns it on", nullptr, {"/J0", "-jKeystation 49"}, {}, 2, 0},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RunCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Joins the temporary folder with a table row; the fixture is built anew for each row, so no file
// or setting carries over from one row to the next.
class SettingsRun : public ConfigFolder, public ::testing::WithParamInterface<RunCase> {};

// Runs the start-up calls in the order load, zero replacement, options, bounds, and then a save
// and a second load. The saved file has to hold values that need no further correction.
TEST_P(SettingsRun, LoadOptionsBoundsAndSave) {
    const RunCase& c = GetParam();
    const std::string path = configPath();
    // An ASSERT, because the path is written to from here on: a wrong location must end the test
    // before it touches a file outside the temporary folder.
    ASSERT_EQ(fs::path(path), configFile());
    if (c.file) writeFile(path, c.file);

    // The result says whether there was a file to read, not whether its contents made sense:
    // "hello world" and an empty file also give 1.
    EXPECT_EQ(loadSettings(path.c_str()), c.file ? 1 : 0);
    // Has to come before the bounds. A highlight step of 0 in the file must end as the start value
    // 4, whereas 1 and -4 are raised to the lower bound 2.
    replaceZeroSettings();
    // argv holds plain char pointers as in main, hence the casts. They point at string literals,
    // so parseOptions must not write through them.
    std::vector<char*> argv = {const_cast<char*>("tessduo")};
    for (const char* option : c.options) argv.push_back(const_cast<char*>(option));
    // Ends the array with a null pointer as main's argv does; the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    // 1 means that the arguments were read to their end; 0 is the answer for /?, which the
    // UsageOption tests cover. Ignored or unreadable options still give 1.
    ASSERT_EQ(parseOptions(static_cast<int>(argv.size()) - 1, argv.data()), 1);
    // Runs last so that it limits values from the file and from the options alike: both 1000 in
    // the file and /S99 end as speed 32.
    boundPlayerSettings();

    const Settings expected = startValuesWith(c.expected);
    expectSettings(expected, "after start-up");
    // Derived from two settings and absent from kFields, so expectSettings would not notice a
    // wrong value.
    EXPECT_EQ(settings.hardRestartTicks, c.hardRestartTicks);
    EXPECT_EQ(settings.rawDump, c.rawDump);

    ASSERT_EQ(saveSettings(path.c_str()), 1);
    const std::string written = readFile(path);
    // The file is one line with single spaces and no line end. The loader accepts any whitespace,
    // so reading the file back would not reveal a change in this format.
    EXPECT_EQ(written.find_first_of("\n\r"), std::string::npos) << written;
    EXPECT_EQ(written.find("  "), std::string::npos) << written;
    // Without this reset, a value that the save left out would still be in memory and the second
    // load would seem to have restored it.
    settings = Settings{};
    ASSERT_EQ(loadSettings(path.c_str()), 1);
    // Neither the zero replacement nor the bounds run after this load, so the numbers in the file
    // alone must give the expected settings. Zeros that are allowed to stay, such as mixRate 0,
    // must come back as zeros.
    expectSettings(expected, "after saving and loading again");
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRun, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. Other characters become underscores
                             // and the row's index is added, so "/S5" in row 5 becomes "_S5_5".
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // The cast matters where char is signed: isalnum is undefined for
                                 // negative values other than EOF.
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name + "_" + std::to_string(info.index);
                         });

// A first run: loading finds nothing and returns 0, and the save at the end creates the folder and
// the file. This compares the exact bytes, where the table test only reads them back.
TEST_F(ConfigFolder, FileWrittenAfterARunWithoutOne) {
    const std::string path = configPath();
    ASSERT_EQ(loadSettings(path.c_str()), 0);
    replaceZeroSettings();
    // A writable array, so this argv needs no cast from a literal.
    char program[] = "tessduo";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(parseOptions(1, argv), 1);
    boundPlayerSettings();
    ASSERT_EQ(saveSettings(path.c_str()), 1);
    EXPECT_EQ(readFile(configFile()), kDefaultFileBytes);
}

// Saving writes the fields as they stand, without bounds: -1 stays -1, and both ends of the 32-bit
// range are written in full. The largest value is in ninth place, that of reservedSetting.
TEST_F(ConfigFolder, FileBytesWithNegativeAndLargeValues) {
    settings.bufferLengthMs = -1;
    settings.mixRate = INT32_MIN;
    settings.reservedSetting = INT32_MAX;
    ASSERT_EQ(saveSettings(configPath().c_str()), 1);
    EXPECT_EQ(readFile(configFile()),
              "-1 -2147483648 0 0 0 0 1 4096 2147483647 0 0 4 1 54528 2 3840 54272 0 0 3500 1");
}

// The old file is over 500 bytes, far longer than the new line. A save that overwrote from the
// start without cutting the rest off would leave old digits behind the new text.
TEST_F(ConfigFolder, SavingReplacesAnOlderLongerFile) {
    writeFile(configFile(), std::string(500, '7') + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n");
    ASSERT_EQ(saveSettings(configPath().c_str()), 1);
    EXPECT_EQ(readFile(configFile()), kDefaultFileBytes);
}

// A number of 100000 digits must be treated like any other that does not fit: reading stops there,
// the 100 before it is kept and the 5 after it reaches no field.
TEST_F(ConfigFolder, VeryLongNumberIsNotAValue) {
    writeFile(configFile(), "100 " + std::string(100000, '9') + " 5");
    ASSERT_EQ(loadSettings(configPath().c_str()), 1);
    expectSettings(startValuesWith({{&Settings::bufferLengthMs, 100}}), "");
}

// /J keeps the port name for the run only; /J0 and /J1 leave none.
TEST_F(ConfigFolder, MidiPortNameComesFromTheOptionOnly) {
    // The rows cover a name alone, a name followed or preceded by a switch, and a bare /J, which
    // leaves the input on and the name empty. The later option decides: /J0 drops a name given
    // before it, and a name after /J0 turns the input on again.
    const struct {
        std::vector<const char*> options;
        const char* portName;
        int32_t midiInput;
    } cases[] = {
        {{}, "", 1},
        {{"/JKeystation 49"}, "Keystation 49", 1},
        {{"/Ja2j:Keystation", "/J0"}, "", 0},
        {{"/J0", "/Jmidi-send"}, "midi-send", 1},
        {{"/Jname", "/J1"}, "", 1},
        {{"/J"}, "", 1},
    };
    for (const auto& c : cases) {
        // All rows run inside one test, so the fixture's reset does not come between them. The
        // port name is a global outside Settings and has to be cleared on its own.
        settings = Settings{};
        midiPortName.clear();
        std::vector<char*> argv = {const_cast<char*>("tessduo")};
        for (const char* option : c.options) argv.push_back(const_cast<char*>(option));
        ASSERT_EQ(parseOptions(static_cast<int>(argv.size()), argv.data()), 1);
        // The last option labels a failure. The first row has no options, and back() on an empty
        // vector would be undefined.
        const std::string shown = c.options.empty() ? "none" : c.options.back();
        EXPECT_EQ(midiPortName, c.portName) << shown;
        EXPECT_EQ(settings.midiInput, c.midiInput) << shown;
        ASSERT_EQ(saveSettings(configPath().c_str()), 1);
        const std::string written = readFile(configFile());
        // The MIDI switch is the last number in the file, so the text after the last space must be
        // just that. If the port name were stored at the end as well, "Keystation 49" would leave
        // "49" here.
        EXPECT_EQ(written.substr(written.rfind(' ') + 1), std::to_string(c.midiInput)) << shown;
    }
    // The fixture resets only settings, so the port name must be cleared here before other tests
    // run.
    midiPortName.clear();
    settings = Settings{};
}

// A command line containing /? and the changes that must remain after parsing has stopped there.
struct UsageCase {
    const char* name;
    std::vector<const char*> options;
    Changes applied;   // what parseOptions changed before it met /?
};

// Options take effect one by one: those before /? stay applied, and those after it have no effect.
// With "/?", "/S4" the speed therefore stays 1, while "/S4", "/K1", "/?" leaves both changes in
// place.
const UsageCase kUsageCases[] = {
    {"alone", {"/?"}, {}},
    {"with a dash", {"-?"}, {}},
    {"after options", {"/S4", "/K1", "/?"}, {{&Settings::speedMultiplier, 4}, {&Settings::noteEntryLayout, 1}}},
    {"options after it are not looked at", {"/?", "/S4", "/W"}, {}},
    {"with something after the mark", {"/?x", "/B50"}, {}},
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageOption : public ConfigFolder, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageOption, EndsOptionParsing) {
    const UsageCase& c = GetParam();
    std::vector<char*> argv = {const_cast<char*>("tessduo")};
    for (const char* option : c.options) argv.push_back(const_cast<char*>(option));
    // 0 tells the caller that usage was asked for. No bounds are applied afterwards, so the next
    // check sees exactly what parseOptions stored.
    EXPECT_EQ(parseOptions(static_cast<int>(argv.size()), argv.data()), 0);
    expectSettings(startValuesWith(c.applied), c.name);
    // Matters for the row with /W behind /?: rawDump is not part of expectSettings, so a parser
    // that read on would otherwise go unnoticed here.
    EXPECT_EQ(settings.rawDump, 0);
}

// No name function here, so the tests are numbered from 0; the PrintTo overload above supplies the
// row's name in the output.
INSTANTIATE_TEST_SUITE_P(Cases, UsageOption, ::testing::ValuesIn(kUsageCases));

// An argument that names an existing file is passed over as the song, even if it reads like an
// option. "-S4" would otherwise set the speed to 4, whereas "/K1" names no file and still sets the
// layout.
TEST_F(ConfigFolder, ArgumentNamingAnExistingFileIsNoOption) {
    // The song to load may look like an option; an absolute path always does.
    const fs::path song = root / "-S4";
    writeFile(song, "song");
    // "-S4" is looked up relative to the working folder, so the test has to move into root. The
    // old folder is kept because the working folder belongs to the whole process.
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    // A named string, because argv keeps a pointer into it until parseOptions has returned.
    const std::string absolute = song.string();
    char program[] = "tessduo";
    char relative[] = "-S4";
    char other[] = "/K1";
    char* argv[] = {program, relative, const_cast<char*>(absolute.c_str()), other, nullptr};
    // EXPECT rather than ASSERT, so that a failure still reaches the next line, which leaves the
    // temporary folder before it is removed.
    EXPECT_EQ(parseOptions(4, argv), 1);
    fs::current_path(previous);
    expectSettings(startValuesWith({{&Settings::noteEntryLayout, 1}}), "");
}

// Two environment values and the path they must lead to; the files need not exist, since only the
// path is compared.
struct LocationCase {
    const char* name;
    const char* xdgConfigHome;   // null: unset
    const char* home;
    const char* expected;
};

// XDG_CONFIG_HOME counts only if it is an absolute path. Unset, empty and relative values all fall
// back to .config below HOME.
const LocationCase kLocationCases[] = {
    {"XDG_CONFIG_HOME set", "/somewhere/config", "/home/user", "/somewhere/config/tessduo/tessduo.cfg"},
    {"XDG_CONFIG_HOME empty", "", "/home/user", "/home/user/.config/tessduo/tessduo.cfg"},
    {"XDG_CONFIG_HOME unset", nullptr, "/home/user", "/home/user/.config/tessduo/tessduo.cfg"},
    // A relative folder would follow the working folder, which the file selector changes,
    // so the file would be written somewhere else than it was read from.
    {"XDG_CONFIG_HOME relative", "config", "/home/user", "/home/user/.config/tessduo/tessduo.cfg"},
    {"XDG_CONFIG_HOME dot relative", "./config", "/home/user", "/home/user/.config/tessduo/tessduo.cfg"},
};

TEST(ConfigLocation, FollowsTheEnvironment) {
    const char* oldHome = getenv("HOME");
    // Copied before the loop because setenv may invalidate the pointer that getenv returned.
    // oldHome itself is later tested only for null, which tells an unset HOME from an empty one.
    const std::string savedHome = oldHome ? oldHome : "";
    for (const LocationCase& c : kLocationCases) {
        // The 1 makes setenv replace the value that the previous row left.
        if (c.xdgConfigHome) setenv("XDG_CONFIG_HOME", c.xdgConfigHome, 1);
        else unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(configPath(), c.expected) << c.name;
    }
    unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

TEST_F(ConfigFolder, SaveCreatesMissingFolders) {
    const fs::path nested = root / "a" / "b";
    setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
    // With a fixed mask of 022, folders created with the usual mode 0777 would end as 0755. The
    // 0700 expected below can then only come from the mode saveSettings asks for, not from the
    // mask of whoever runs the test.
    const mode_t oldMask = umask(022);
    const int saved = saveSettings(configPath().c_str());
    // The mask is process-wide, so it is put back before the ASSERT can leave the test.
    umask(oldMask);
    ASSERT_EQ(saved, 1);
    EXPECT_EQ(readFile(nested / "tessduo" / "tessduo.cfg"), kDefaultFileBytes);
    // Created folders are the user's own, as configuration folders are.
    for (const fs::path& folder : {root / "a", nested, nested / "tessduo"}) {
        // The word struct is needed because stat is also the name of the function called on the
        // next line.
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        // st_mode also holds the file type, so only the nine permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(ConfigFolder, SaveKeepsTheModeOfAnExistingFolder) {
    fs::create_directories(root / "tessduo");
    // 0755 differs from the 0700 given to new folders, so a save that set the mode of a folder it
    // merely found would be caught.
    fs::permissions(root / "tessduo", fs::perms(0755));
    ASSERT_EQ(saveSettings(configPath().c_str()), 1);
    EXPECT_EQ(fs::status(root / "tessduo").permissions(), fs::perms(0755));
    EXPECT_EQ(readFile(configFile()), kDefaultFileBytes);
}

// A regular file stands where the configuration folder's parent should be, so no folder can be
// made below it, whatever rights the user has. The save must return 0 and leave that file's
// contents alone.
TEST_F(ConfigFolder, SaveWhereNoFolderCanBeMadeFailsQuietly) {
    writeFile(root / "plain-file", "x");
    setenv("XDG_CONFIG_HOME", (root / "plain-file").c_str(), 1);
    EXPECT_EQ(saveSettings(configPath().c_str()), 0);
    EXPECT_EQ(readFile(root / "plain-file"), "x");
}

TEST_F(ConfigFolder, MissingFileKeepsEverySetting) {
    // Any value other than the start value 44100 will do: it shows that a failed load neither
    // changes a field nor resets it.
    settings.mixRate = 12345;
    EXPECT_EQ(loadSettings(configPath().c_str()), 0);
    EXPECT_EQ(settings.mixRate, 12345);
}

// A folder can be neither read as settings nor replaced by the file: the settings must keep their
// start values and the save must return 0.
TEST_F(ConfigFolder, FolderInPlaceOfTheFileReadsNothing) {
    fs::create_directories(configFile());
    loadSettings(configPath().c_str());
    expectSettings(Settings{}, "");
    EXPECT_EQ(saveSettings(configPath().c_str()), 0);
}

// A named pipe in place of the file is no configuration: opening it as a plain file would
// wait for a writer (or, to write it, a reader) that never comes. Nothing is read from it and
// nothing written into it, and the pipe stays. The alarm ends the test process should an
// open wait after all.
TEST_F(ConfigFolder, NamedPipeInPlaceOfTheFileIsNeitherReadNorWritten) {
    // mkfifo does not create parent folders, and no save has made them yet.
    fs::create_directories(configFile().parent_path());
    ASSERT_EQ(mkfifo(configFile().c_str(), 0600), 0);
    settings.mixRate = 12345;
    // SIGALRM ends the process by default, so a blocked open costs at most 20 seconds.
    alarm(20);
    const int loaded = loadSettings(configPath().c_str());
    // Cleared first so that a value left by the load cannot pass for the save's error. It is
    // copied right after the save because alarm and the checks are free to change it.
    errno = 0;
    const int saved = saveSettings(configPath().c_str());
    const int error = errno;
    // Cancelled before any check, so that the alarm cannot go off in a later test.
    alarm(0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(error, EPERM) << std::strerror(error);
    EXPECT_EQ(settings.mixRate, 12345);
    // Shows that the save did not put a regular file in the pipe's place.
    EXPECT_TRUE(fs::is_fifo(configFile()));
}

// A link to a regular file is read and written through as before; a link to a device is not.
TEST_F(ConfigFolder, LinkIsFollowedOnlyToARegularFile) {
    writeFile(root / "real.cfg", "100 22050");
    fs::create_directories(configFile().parent_path());
    // The link's target holds the settings, so a load through the configuration path must give 100
    // and 22050.
    fs::create_symlink(root / "real.cfg", configFile());
    ASSERT_EQ(loadSettings(configPath().c_str()), 1);
    expectSettings(startValuesWith({{&Settings::bufferLengthMs, 100}, {&Settings::mixRate, 22050}}), "");
    settings = Settings{};
    ASSERT_EQ(saveSettings(configPath().c_str()), 1);
    // The new bytes must arrive in the target while the link remains. A save that renamed a
    // finished file over the configuration path would replace the link and leave the target as it
    // was.
    EXPECT_EQ(readFile(root / "real.cfg"), kDefaultFileBytes);
    EXPECT_TRUE(fs::is_symlink(configFile()));

    // Removes the link itself, not the file it points to.
    fs::remove(configFile());
    // /dev/zero opens at once, gives zero bytes without end and accepts writes, so an ordinary
    // open would not fail. The refusal has to come from looking at what kind of file it is.
    fs::create_symlink("/dev/zero", configFile());
    settings.mixRate = 12345;
    EXPECT_EQ(loadSettings(configPath().c_str()), 0);
    EXPECT_EQ(settings.mixRate, 12345);
    errno = 0;
    EXPECT_EQ(saveSettings(configPath().c_str()), 0);
    EXPECT_EQ(errno, EPERM) << std::strerror(errno);
}

}  // namespace
