// Reads the CLIPBOARD selection over an X connection of its own: the owner's
// bytes arrive untouched, and an owner that refuses, vanishes or never
// answers is known as such.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace morunata {

class SelectionReader {
public:
    enum class Outcome {
        Data, // the owner sent these bytes (perhaps none)
        Refused, // the owner answered that it cannot convert to the target
        Superseded, // another owner took the clipboard since the change at hand
        Failed, // no owner, or it went away or did not answer in time
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        std::string bytes;
        std::uint32_t type = 0;
    };

    // Qt's own clipboard gives up after the same time.
    static constexpr int kTimeoutMs = 5000;

    SelectionReader();
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // The owner of CLIPBOARD now, or 0.
    std::uint32_t Owner();
    // The targets the owner lists; Failed when it could not be asked.
    Outcome Targets(std::vector<std::uint32_t>& targets);
    Result Read(std::uint32_t target);
    std::uint32_t Atom(const char* name);
    // Counts the owner changes of CLIPBOARD the X server has reported up to
    // now (a round trip). Equal values mean the clipboard has not changed in
    // between. The change counted last becomes the change at hand: reads
    // after it are Superseded once the clipboard changes again.
    std::uint64_t Generation();

private:
    bool Connected();
    Result Fail(Outcome outcome);
    // The next event that ends or advances a transfer, or nullptr at the
    // deadline; an owner change on the way makes it fail at once.
    xcb_generic_event_t* Wait(int type, std::int64_t deadlineMs, Outcome& interrupted);
    bool ReadProperty(std::string& bytes, std::uint32_t& type);
    // Counts an owner change; whether the event was one.
    bool NoteChange(const xcb_generic_event_t* event);
    // Takes the events queued so far, counting the owner changes among them.
    void Drain();

    xcb_connection_t* FConnection = nullptr;
    bool FTried = false;
    std::uint32_t FWindow = 0;
    std::uint32_t FClipboard = 0;
    std::uint32_t FProperty = 0;
    std::uint32_t FTargets = 0;
    std::uint32_t FIncr = 0;
    std::uint8_t FXFixesEvent = 0;
    bool FHasXFixes = false;
    std::uint64_t FGeneration = 0;
    std::uint64_t FAtHand = 0;
    bool FHasAtHand = false;
    std::uint32_t FLastOwner = 0; // the owner the last counted change named
};

} // namespace morunata
