// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/x_window.h"

#include <sstream>

#include "support/process.h"

namespace {

// Runs outside tools and reads back their results: a window id from xdotool's text, and a picture
// that import saves as PNG and convert turns into PPM.
constexpr const char* kImport = "/usr/bin/import";
constexpr const char* kConvert = "/usr/bin/convert";

}  // namespace

std::string trackerWindowOf(pid_t pid, int timeoutSeconds, std::string* output) {
    const CommandResult found = runCommand(
        {kXdotool, "search", "--sync", "--pid", std::to_string(pid), "--name", kTrackerWindowName},
        timeoutSeconds);
    *output = found.output;
    if (found.status != 0) return "";
    std::string id;
    // Takes the first word only, so one id comes back when several windows match.
    std::istringstream(found.output) >> id;
    return id;
}

int screenshot(const std::string& window, const std::filesystem::path& folder, int toolSeconds,
               Image* image) {
    // The names are fixed: each shot overwrites the one before in that folder.
    const std::string png = (folder / "shot.png").string();
    const std::string ppm = (folder / "shot.ppm").string();
    if (runCommand({kImport, "-window", window, png}, toolSeconds).status != 0) return 0;
    // A depth of 8 gives the largest value of 255 that readPpm insists on.
    if (runCommand({kConvert, png, "-depth", "8", ppm}, toolSeconds).status != 0) return 0;
    return readPpm(ppm, image);
}
