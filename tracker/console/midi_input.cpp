// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/midi_input.h"

#include <jack/jack.h>
#include <unistd.h>

#include <RtMidi.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The low four bits of a status byte carry the channel, so masking them off makes a note message
// match on every channel: 0x93 and 0x90 both give 0x90.
constexpr uint8_t kStatusKindMask = 0xF0;
constexpr uint8_t kStatusNoteOff = 0x80;
constexpr uint8_t kStatusNoteOn = 0x90;
constexpr size_t kNoteMessageBytes = 3;
constexpr size_t kQueueCapacity = 256;
constexpr auto kPortPollInterval = std::chrono::seconds(1);
constexpr const char* kSequencerDevice = "/dev/snd/seq";
constexpr const char* kJackPortListerName = "tessduo-ports";
// ALSA's kernel clients below 16 are the system timer and "Midi Through"; clients of sound
// cards are numbered below the first user program's, 128.
constexpr int kFirstCardClient = 16;
constexpr int kFirstProgramClient = 128;

int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// --- The queue from the MIDI systems' threads to the main thread ----------------------------

struct QueuedNote {
    // Semitone and pressed state, as worked out by receiveMidiMessage.
    PlayedNote note;
    // Steady-clock nanoseconds taken before the queue's lock is requested, so time spent waiting
    // for the lock counts towards the measured latency.
    int64_t arrival;
};

// A ring buffer: first is the slot of the oldest note, count the number queued, and the mutex
// guards both along with the slots. The array never grows, so queueing a note allocates nothing on
// a MIDI system's thread.
struct NoteQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::array<QueuedNote, kQueueCapacity> notes{};
    size_t first = 0;
    size_t count = 0;
};

NoteQueue queue;
int64_t lastArrival = 0;   // main thread only

// Called on the MIDI systems' threads. The new note goes count slots after first, wrapping at the
// end: with first 250 and count 10 it lands in slot 260 % 256 = 4. A full queue returns early,
// because the next slot would be the oldest note's.
void queueNote(const PlayedNote& note) {
    const int64_t arrival = nanosecondsNow();
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (queue.count == kQueueCapacity) return;
        queue.notes[(queue.first + queue.count) % kQueueCapacity] = {note, arrival};
        ++queue.count;
    }
    // Notified after the lock is released, so the woken main thread does not run straight into a
    // held mutex.
    queue.arrived.notify_one();
}

// --- The MIDI systems -------------------------------------------------------------------------

jack_client_t* jackLister = nullptr;   // lists JACK's ports and their flags; watcher only
// Atomic because JACK calls jackShutdown on a thread of its own while the watcher reads the flag
// in poll. The callback only sets it; the client is closed later, from poll.
std::atomic<bool> jackServerGone{false};

void quietJackMessage(const char*) {}
void jackShutdown(void*) { jackServerGone.store(true); }

// The sequencer device must be both readable and writable for this user; a device that exists but
// denies access counts as absent.
bool sequencerPresent() { return access(kSequencerDevice, R_OK | W_OK) == 0; }

// libjack prints several lines when there is no server; the one line that matters is ours.
bool jackServerRunning() {
    // A client kept from an earlier call counts as a running server. After a shutdown, poll closes
    // the client and nulls the pointer first, so that this test fails and a new connection is
    // tried.
    if (jackLister) return true;
    jack_set_error_function(quietJackMessage);
    jack_set_info_function(quietJackMessage);
    jackServerGone.store(false);
    // JackNoStartServer makes this a pure probe: looking for a server every second must not launch
    // one.
    jackLister = jack_client_open(kJackPortListerName, JackNoStartServer, nullptr);
    if (!jackLister) return false;
    // The shutdown callback has to be registered before the client is activated.
    jack_on_shutdown(jackLister, jackShutdown, nullptr);
    if (jack_activate(jackLister) != 0) {
        jack_client_close(jackLister);
        jackLister = nullptr;
    }
    return jackLister != nullptr;
}

// RtMidi names an ALSA port "CLIENT:PORT C:P".
bool isAlsaHardware(const std::string& port) {
    const size_t space = port.rfind(' ');
    if (space == std::string::npos) return false;
    // The last space separates the name from the numbers, and atoi stops at the colon: "Keys:Keys
    // MIDI 1 20:0" gives client 20, which is hardware, while a port ending in "14:0" or "129:0"
    // lies outside 16..127 and is not.
    const int client = std::atoi(port.c_str() + space + 1);
    return client >= kFirstCardClient && client < kFirstProgramClient;
}

// Without a lister client, or for a name JACK no longer knows, the answer is no. JACK sets the
// physical flag on ports that stand for real devices, which keeps other programs' ports out.
bool isJackHardware(const std::string& port) {
    const jack_port_t* found = jackLister ? jack_port_by_name(jackLister, port.c_str()) : nullptr;
    return found && (jack_port_flags(found) & JackPortIsPhysical);
}

// A source that went and came back within one look at the list has the same name, but our
// connection went with it.
bool isJackConnectionLost(const std::string& port) {
    // A port that JACK does not find is not reported as lost here; poll already drops names
    // missing from the list.
    const jack_port_t* found = jackLister ? jack_port_by_name(jackLister, port.c_str()) : nullptr;
    return found && jack_port_connected(found) == 0;
}

// The ALSA entry's isConnectionLost: its connections are dropped only when their port leaves the
// list.
bool neverLost(const std::string&) { return false; }

void onMessage(double, std::vector<unsigned char>* message, void*) {
    if (message && !message->empty()) receiveMidiMessage(message->data(), message->size());
}

// A port that vanishes under an open input is closed by the next look at the list.
void ignoreMidiError(RtMidiError::Type, const std::string&, void*) {}

// Builds an input with its callbacks in place before any port is opened, so no message or error
// comes before its handler. Returns null when RtMidi throws while setting it up.
std::unique_ptr<RtMidiIn> makeInput(RtMidi::Api api) {
    try {
        auto input = std::make_unique<RtMidiIn>(api, kMidiPortName);
        // With an error callback set, RtMidi reports later errors through it instead of throwing,
        // so a failed port operation does not end the watcher thread with an uncaught exception.
        input->setErrorCallback(ignoreMidiError, nullptr);
        // Drops SysEx, timing and active sensing messages inside RtMidi, before onMessage is
        // called.
        input->ignoreTypes(true, true, true);
        input->setCallback(onMessage, nullptr);
        return input;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

// One MIDI backend and its inputs. virtualPort is what other programs connect to, lister only
// reads the port list, and connected holds one input per source; destroying an input closes its
// port. A system counts as open exactly while it has a lister.
struct MidiSystem {
    const char* name;
    RtMidi::Api api;
    bool (*available)();
    bool (*isHardware)(const std::string& port);
    bool (*isConnectionLost)(const std::string& port);
    std::unique_ptr<RtMidiIn> virtualPort;
    std::unique_ptr<RtMidiIn> lister;
    std::map<std::string, std::unique_ptr<RtMidiIn>> connected;   // by source port name

    bool open() const { return lister != nullptr; }
    void close() {
        connected.clear();
        lister.reset();
        virtualPort.reset();
    }
};

std::vector<std::string> portNames(RtMidiIn& input) {
    std::vector<std::string> names;
    const unsigned count = input.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(input.getPortName(i));
    return names;
}

// The systems are used without a lock: startMidiInput polls them before the thread exists, then
// only the thread does, and stopMidiInput closes them after joining it. The mutex guards stopping
// alone.
struct Watcher {
    MidiInputChoice choice;
    std::array<MidiSystem, 2> systems = {{
        {"ALSA", RtMidi::LINUX_ALSA, sequencerPresent, isAlsaHardware, neverLost, {}, {}, {}},
        {"JACK", RtMidi::UNIX_JACK, jackServerRunning, isJackHardware, isJackConnectionLost, {}, {}, {}},
    }};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
    std::atomic<int> openMask{0};   // bit i: systems[i] is open

    bool wanted(const MidiSystem& system, const std::string& port) const {
        // The name test replaces the hardware test instead of narrowing it, so a chosen text can
        // also match another program's port.
        return choice.portName.empty() ? system.isHardware(port)
                                       : port.find(choice.portName) != std::string::npos;
    }

    void openSystem(MidiSystem& system) {
        if (!system.available()) return;
        system.virtualPort = makeInput(system.api);
        system.lister = makeInput(system.api);
        // Both inputs or neither: a half-built system is closed again, and the next poll retries
        // from the start.
        if (!system.virtualPort || !system.lister) {
            system.close();
            return;
        }
        system.virtualPort->openVirtualPort(kMidiPortName);
    }

    void connect(MidiSystem& system, const std::string& port) {
        std::unique_ptr<RtMidiIn> input = makeInput(system.api);
        if (!input) return;
        // Its own list, in case the numbering moved since the lister's.
        const std::vector<std::string> names = portNames(*input);
        for (unsigned i = 0; i < names.size(); ++i) {
            if (names[i] != port) continue;
            input->openPort(i, kMidiPortName);
            // Only an input that really opened is recorded. Otherwise it is destroyed here, and as
            // the name stays out of connected, the next poll tries again.
            if (input->isPortOpen()) system.connected[port] = std::move(input);
            return;
        }
    }

    void poll(MidiSystem& system) {
        // After a JACK shutdown the inputs go first, then the lister client. The system is then
        // closed, so the lines below look for a new server in this same pass.
        if (system.api == RtMidi::UNIX_JACK && jackServerGone.load() && jackLister) {
            system.close();
            jack_client_close(jackLister);
            jackLister = nullptr;
        }
        if (!system.open()) openSystem(system);
        if (!system.open()) return;
        const std::vector<std::string> names = portNames(*system.lister);
        const std::set<std::string> present(names.begin(), names.end());
        // Lost connections are erased before new ones are made, so a source that came back under
        // the same name is connected again within this pass.
        for (auto it = system.connected.begin(); it != system.connected.end();)
            it = present.count(it->first) && !system.isConnectionLost(it->first) ? std::next(it)
                                                                                : system.connected.erase(it);
        for (const std::string& port : present)
            if (!system.connected.count(port) && wanted(system, port)) connect(system, port);
    }

    void pollAll() {
        // The mask is gathered locally and stored once, so openMidiSystems on another thread never
        // reads a half-built one. ALSA is bit 0 and JACK bit 1.
        int open = 0;
        for (size_t i = 0; i < systems.size(); ++i) {
            poll(systems[i]);
            if (systems[i].open()) open |= 1 << i;
        }
        openMask.store(open);
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for returns true once stopping is set and false after a quiet second, which is when
        // the ports are polled. The lock is released during the poll so that stopMidiInput need
        // not wait for it to set the flag; the predicate is tested before each sleep, so a stop
        // set meanwhile is not missed.
        while (!wake.wait_for(lock, kPortPollInterval, [this] { return stopping; })) {
            lock.unlock();
            pollAll();
            lock.lock();
        }
    }
};

std::unique_ptr<Watcher> watcher;

}  // namespace

bool startMidiInput(const MidiInputChoice& choice) {
    // A second start while a watcher exists changes nothing and keeps the first choice.
    if (!choice.enabled || watcher) return true;
    watcher = std::make_unique<Watcher>();
    watcher->choice = choice;
    // The first look before the window opens, so the port is there once the tracker shows.
    watcher->pollAll();
    const bool found = !openMidiSystems().empty();
    if (!found)
        std::fprintf(stderr, "tessduo: no MIDI input: no ALSA sequencer (%s) and no JACK server; notes "
                             "come from the keyboard only\n",
                     kSequencerDevice);
    // The thread holds a bare pointer, which stays valid because stopMidiInput joins the thread
    // before it destroys the watcher.
    watcher->thread = std::thread([w = watcher.get()] { w->run(); });
    return found;
}

void stopMidiInput() {
    if (!watcher) return;
    {
        std::lock_guard<std::mutex> lock(watcher->mutex);
        watcher->stopping = true;
    }
    watcher->wake.notify_all();
    if (watcher->thread.joinable()) watcher->thread.join();
    // With the thread joined, nothing else touches the systems or the lister client, so they can
    // be closed without a lock. The client goes last, after the inputs.
    for (MidiSystem& system : watcher->systems) system.close();
    watcher.reset();
    if (jackLister) jack_client_close(jackLister);
    jackLister = nullptr;
}

std::string openMidiSystems() {
    std::string names;
    if (!watcher) return names;
    const int open = watcher->openMask.load();
    for (size_t i = 0; i < watcher->systems.size(); ++i)
        if (open & (1 << i)) names += (names.empty() ? "" : ",") + std::string(watcher->systems[i].name);
    return names;
}

void receiveMidiMessage(const uint8_t* bytes, size_t size) {
    // Shorter messages are dropped before any byte is read, so bytes[1] and bytes[2] exist below.
    if (!bytes || size < kNoteMessageBytes) return;
    const uint8_t kind = bytes[0] & kStatusKindMask;
    if (kind != kStatusNoteOn && kind != kStatusNoteOff) return;
    const int number = bytes[1] & 0x7F;
    const int velocity = bytes[2] & 0x7F;
    // The bytes 0x91, 60, 100 give semitone 60 - 12 = 48, pressed; with a last byte of 0 the same
    // semitone is released. Notes below 12 give negative semitones.
    queueNote({number - kMidiNoteOfC0, kind == kStatusNoteOn && velocity > 0});
}

bool takePlayedNote(PlayedNote& note) {
    std::lock_guard<std::mutex> lock(queue.mutex);
    if (queue.count == 0) return false;
    // A reference into the ring, so the note and its arrival are copied out before the lock is
    // released and the slot can be reused. When the queue is empty, note and lastArrival keep
    // their values.
    const QueuedNote& taken = queue.notes[queue.first];
    note = taken.note;
    lastArrival = taken.arrival;
    queue.first = (queue.first + 1) % kQueueCapacity;
    --queue.count;
    return true;
}

bool playedNoteWaiting() {
    std::lock_guard<std::mutex> lock(queue.mutex);
    return queue.count > 0;
}

void discardPlayedNotes() {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.first = 0;
    queue.count = 0;
}

void sleepUntilPlayedNote(uint32_t ms) {
    std::unique_lock<std::mutex> lock(queue.mutex);
    // The predicate returns at once for a note queued before the call and goes back to waiting
    // after a spurious wakeup.
    queue.arrived.wait_for(lock, std::chrono::milliseconds(ms), [] { return queue.count > 0; });
}

int64_t lastPlayedNoteArrival() { return lastArrival; }
