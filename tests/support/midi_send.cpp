// SPDX-License-Identifier: GPL-2.0-or-later
// A MIDI program for the tests: connects an output of its own to the first input whose port
// name contains DESTINATION (waiting for one to appear) and plays the steps; or, with
// --virtual, opens an output port named NAME for others to connect to and plays the steps
// once the file GO exists.
//
//   midi_send jack|alsa DESTINATION STEP...
//   midi_send jack|alsa --virtual NAME GO STEP...     STEP: on:NOTE, off:NOTE or wait:MS
//
// Exits 0 when every step was sent, 2 when no such input (or no GO file) appeared in time.
#include <RtMidi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFindSeconds = 20;
constexpr int kGoSeconds = 60;
constexpr unsigned char kNoteOn = 0x90;
constexpr unsigned char kNoteOff = 0x80;
constexpr unsigned char kVelocity = 100;
// The JACK output hands messages to its process thread; give it time before closing.
constexpr auto kDrainTime = std::chrono::milliseconds(300);

int findPort(RtMidiOut& out, const std::string& destination) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFindSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (unsigned i = 0; i < out.getPortCount(); ++i)
            if (out.getPortName(i).find(destination) != std::string::npos) return int(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

bool waitForFile(const char* path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGoSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: midi_send jack|alsa DESTINATION STEP...\n");
        return 1;
    }
    const std::string system = argv[1];
    const RtMidi::Api api = system == "alsa" ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
    try {
        RtMidiOut out(api, "midi-send");
        int firstStep = 3;
        if (std::string(argv[2]) == "--virtual") {
            if (argc < 5) return 1;
            out.openVirtualPort(argv[3]);
            if (!waitForFile(argv[4])) {
                std::fprintf(stderr, "midi_send: %s did not appear\n", argv[4]);
                return 2;
            }
            firstStep = 5;
        } else {
            const int port = findPort(out, argv[2]);
            if (port < 0) {
                std::fprintf(stderr, "midi_send: no input named like %s\n", argv[2]);
                return 2;
            }
            out.openPort(unsigned(port), "notes");
        }
        for (int i = firstStep; i < argc; ++i) {
            const std::string step = argv[i];
            const size_t colon = step.find(':');
            const std::string kind = step.substr(0, colon);
            const int value = colon == std::string::npos ? 0 : std::atoi(step.c_str() + colon + 1);
            if (kind == "wait") {
                std::this_thread::sleep_for(std::chrono::milliseconds(value));
                continue;
            }
            const std::vector<unsigned char> message = {kind == "on" ? kNoteOn : kNoteOff,
                                                        static_cast<unsigned char>(value), kVelocity};
            out.sendMessage(&message);
        }
        std::this_thread::sleep_for(kDrainTime);
    } catch (const RtMidiError& error) {
        std::fprintf(stderr, "midi_send: %s\n", error.what());
        return 1;
    }
    return 0;
}
