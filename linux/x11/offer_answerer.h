// The reads of a held offer, answered the moment they come. A thread of its
// own waits on the connection that holds our offer, the way a plain X client
// waits, and answers a text read at once with the text the window thread
// left ready. The window thread leaves it ready each time its event loop
// goes back to waiting and takes it back before it handles anything and
// when the loop returns (a dialog's loop may end with no event of Qt's), so
// the text answered is always the one the program would answer itself.
//
// A request for the targets is answered here too, as Qt answers it for an
// offer with text. Every other event of that connection goes to the window
// thread as it came, and so does every read of the text answered here, to
// be judged there afterwards: before the window thread handles anything
// else.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace morunata {

// Answers a read with text in one property, as the reader asked for it.
void SendText(xcb_connection_t* c, const xcb_selection_request_event_t& request, const std::string& text);

class OfferAnswerer : public QObject, public QAbstractNativeEventFilter {
public:
    // What a read of the held offer gets while the window thread waits.
    struct Ready {
        std::uint64_t offer = 0;
        std::string text;
        // The server time the offer's ownership carries (0: unknown, so
        // only reads at CurrentTime are answered here).
        std::uint32_t ownedSince = 0;
    };
    // An event of the connection, on the window thread; answered: the read
    // was answered here, for that offer.
    using Sink = std::function<void(const xcb_generic_event_t& event, std::optional<std::uint64_t> answered)>;

    explicit OfferAnswerer(Sink sink);
    ~OfferAnswerer() override;

    // The connection that holds our offers; null without one.
    xcb_connection_t* Connection() const { return FConnection; }

    // Window thread: what reads get until the window thread handles
    // anything again (nothing: they go to the window thread).
    void SetReady(std::optional<Ready> ready);
    // Window thread: reads go to it from here on. Called as well before
    // every event it handles.
    void Unready();

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // What a request got here.
    enum class Answer { None, Targets, Text };
    void Run();
    Answer TryAnswer(const xcb_selection_request_event_t& request, std::uint64_t& offer);
    // Window thread: hands what came, in order, to the sink.
    void TakeIn();

    Sink FSink;
    xcb_connection_t* FConnection = nullptr;
    xcb_atom_t FClipboard = XCB_NONE;
    xcb_atom_t FTargets = XCB_NONE;
    xcb_atom_t FTextTargets[3] = {};
    // What an offer with text lists, as Qt lists it.
    std::vector<xcb_atom_t> FListed;
    int FStop[2] = { -1, -1 };
    std::mutex FLock;
    std::optional<Ready> FReady;
    // What came to the connection and was not handed on yet.
    struct Came {
        xcb_generic_event_t event {};
        std::optional<std::uint64_t> answered;
    };
    std::deque<Came> FCame;
    bool FTakingIn = false;
    std::thread FThread;
};

} // namespace morunata
