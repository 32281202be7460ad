// Reads the CLIPBOARD selection over an X connection of its own, without
// ever waiting for the owner: requests go out at once and their answers
// arrive through the Qt event loop, so the window stays live while an owner
// takes its time. It also tells of every new owner of CLIPBOARD.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

class QSocketNotifier;

namespace morunata {

class SelectionReader : public QObject {
public:
    enum class Outcome {
        Data, // the owner sent these bytes (perhaps none)
        Refused, // the owner answered that it cannot convert to the target
        Failed, // no connection, or the owner did not answer in time
        TooBig, // the owner sent, or announced, more than the reader takes
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        std::string bytes;
        std::uint32_t type = 0; // the property's type, as the owner set it
        std::uint8_t format = 0; // 8, 16 or 32
    };
    // A new owner of CLIPBOARD (0 when there is none now).
    struct OwnerChange {
        std::uint32_t owner = 0;
        std::uint32_t time = 0; // when the ownership changed, server time
        bool interrupted = false; // it ended the read at hand
    };
    // The owner changes that arrived together, oldest first.
    using OwnerProc = std::function<void(const std::vector<OwnerChange>&)>;
    using DoneProc = std::function<void(Result)>;

    // How long the owner may take for each step (the answer, each INCR
    // piece) before the read fails.
    static constexpr int kTimeoutMs = 5000;

    // onOwnerChange is called from the event loop, once for each batch of
    // changes that arrive together: only the latest owner is worth a read.
    // maxBytes caps every transfer (INCR ones included).
    SelectionReader(OwnerProc onOwnerChange, std::size_t maxBytes, int timeoutMs = kTimeoutMs);
    ~SelectionReader() override;
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // The atom of a name (a round trip to the X server, never to an owner);
    // 0 without a connection.
    std::vector<std::uint32_t> Atoms(std::initializer_list<const char*> names);

    // The owner of a selection now (a round trip to the X server, never to
    // an owner); 0 when it has none.
    std::uint32_t SelectionOwner(std::uint32_t selection);
    // Whether two resource ids were made by the same X client.
    bool SameClient(std::uint32_t a, std::uint32_t b) const;

    // Asks the owner for target, with the time of the change at hand. done
    // is called once, from the event loop, unless Cancel, another Read or a
    // new owner comes first (the owner change then tells that it ended a
    // read).
    void Read(std::uint32_t target, std::uint32_t time, DoneProc done);
    // Ends the read at hand quietly; the owner's late answer goes nowhere.
    void Cancel();
    bool Reading() const { return static_cast<bool>(FDone); }

private:
    enum class Step { Answer, Pieces };

    void Process();
    void Handle(const xcb_generic_event_t* event);
    void Answered(const xcb_selection_notify_event_t* event);
    void PieceArrived();
    // Appends the whole property to into and deletes it: Data, Failed when
    // no reply came, TooBig past the cap.
    Outcome TakeProperty(Result& into);
    void Finish(Result result);
    void Finish(Outcome outcome) { Finish(Result { outcome, {}, 0, 0 }); }

    OwnerProc FOnOwnerChange;
    std::size_t FMaxBytes;
    xcb_connection_t* FConnection = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FDeadline;
    std::uint32_t FRoot = 0;
    std::uint32_t FClipboard = 0;
    std::uint32_t FProperty = 0;
    std::uint32_t FIncr = 0;
    std::uint8_t FXFixesEvent = 0;
    std::vector<OwnerChange> FChanges; // of the batch at hand

    // The read at hand: a requestor window of its own, so that an answer to
    // a read given up can never be taken for the answer to a later one.
    std::uint32_t FRequestor = 0;
    Step FStep = Step::Answer;
    DoneProc FDone;
    Result FResult;
    // False once the reader is destroyed, which a callback may do while
    // Process runs.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace morunata
