// The local socket on which the program takes the commands of later starts
// that see no session bus: one command word and a line break in, "ok",
// "ending" or why not back. Only the user's own peers are heard, and peers
// that send nothing cannot use up the program's descriptors: each is let go
// after a few seconds, a bounded number is held, and accepting goes on when
// the descriptors run out.
#pragma once

#include "app/command_line.h"

#include <QObject>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QLocalSocket;
class QSocketNotifier;

class CommandSocket : public QObject {
public:
    // Applies one command; false when the program is ending and takes none.
    using Handler = std::function<bool(morunata::Command)>;

    // Listens at path, owner-only; a file left there is replaced (the
    // caller holds the folder's lock). The file goes with the object.
    CommandSocket(const std::string& path, Handler handler);
    ~CommandSocket() override;
    CommandSocket(const CommandSocket&) = delete;
    CommandSocket& operator=(const CommandSocket&) = delete;

    bool listening() const { return FListening; }
    // Why it does not listen.
    const std::string& error() const { return FError; }

private:
    void Accept();
    void MakeRoom();
    void LetGo(QLocalSocket* peer);
    void Forget(QLocalSocket* peer);
    void Answer(QLocalSocket* peer);

    Handler FHandler;
    int FListener = -1;
    std::string FPath; // the socket file once made
    bool FListening = false;
    std::unique_ptr<QSocketNotifier> FAccepting;
    std::list<QLocalSocket*> FPeers; // in the order they came
    std::string FError;
};
