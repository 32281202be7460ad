#include "app/command_socket.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A command word is short; a peer that sends more is not one of ours.
constexpr qint64 kLineLimit = 64;
// A start writes its command as soon as it is connected; a peer silent for
// longer only holds a descriptor.
constexpr int kSilentPeerMs = 3000;
// Peers held at a time: the longest held goes for a newer one, so peers
// that never send can neither use up the descriptors nor keep a start out.
constexpr std::size_t kPeersHeld = 64;
// Out of descriptors with no peer to let go: how long accepting pauses
// while the peers wait in the socket's queue.
constexpr int kAcceptAgainMs = 100;

std::string Reason(int error)
{
    return std::strerror(error);
}

uid_t PeerUid(int fd)
{
    struct ucred credentials { };
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return static_cast<uid_t>(-1);
    return credentials.uid;
}

} // namespace

CommandSocket::CommandSocket(const std::string& path, Handler handler)
    : FHandler(std::move(handler))
{
    sockaddr_un name {};
    name.sun_family = AF_UNIX;
    if (path.size() >= sizeof name.sun_path) {
        FError = path + ": " + Reason(ENAMETOOLONG);
        return;
    }
    path.copy(name.sun_path, path.size());
    FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0) {
        FError = path + ": " + Reason(errno);
        return;
    }
    FPath = path;
    // Owner-only before anyone can connect, whatever the folder it is in.
    // Others are shown out by their user id as well; a socket they could
    // open is still worth a word.
    if (::chmod(path.c_str(), 0600) != 0)
        std::fprintf(stderr, "morunata: cannot make %s private to its user: %s\n", path.c_str(), Reason(errno).c_str());
    if (::listen(FListener, SOMAXCONN) != 0) {
        FError = path + ": " + Reason(errno);
        return;
    }
    FListening = true;
    FAccepting = std::make_unique<QSocketNotifier>(FListener, QSocketNotifier::Read);
    QObject::connect(FAccepting.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
}

CommandSocket::~CommandSocket()
{
    FAccepting.reset();
    // Closing a peer tells its connections, which must not reach a peer
    // half gone or this.
    for (QLocalSocket* peer : std::list<QLocalSocket*>(std::move(FPeers))) {
        QObject::disconnect(peer, nullptr, nullptr, nullptr);
        delete peer;
    }
    if (!FPath.empty())
        ::unlink(FPath.c_str());
    if (FListener >= 0)
        ::close(FListener);
}

// One peer at a time: the peers held are read between two accepts, so a
// start that has sent its command is answered before it could be let go.
void CommandSocket::Accept()
{
    const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            MakeRoom();
        return; // anything else (a peer gone before it was taken): the next one
    }
    if (PeerUid(fd) != ::getuid()) {
        ::close(fd);
        return;
    }
    if (FPeers.size() >= kPeersHeld)
        LetGo(FPeers.front());
    auto* peer = new QLocalSocket;
    if (!peer->setSocketDescriptor(fd)) {
        ::close(fd);
        delete peer;
        return;
    }
    FPeers.push_back(peer);
    QObject::connect(peer, &QLocalSocket::disconnected, this, [this, peer] { Forget(peer); });
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] { Answer(peer); });
    QTimer::singleShot(kSilentPeerMs, peer, [this, peer] { LetGo(peer); });
}

// Out of descriptors: the longest-held peer goes, for the one waiting; with
// none held, accepting pauses and the waiting peers stay queued.
void CommandSocket::MakeRoom()
{
    if (!FPeers.empty()) {
        LetGo(FPeers.front());
        return;
    }
    FAccepting->setEnabled(false);
    QTimer::singleShot(kAcceptAgainMs, this, [this] { FAccepting->setEnabled(true); });
}

void CommandSocket::LetGo(QLocalSocket* peer)
{
    peer->abort();
    Forget(peer);
}

// Off the list, and gone once its events are handled.
void CommandSocket::Forget(QLocalSocket* peer)
{
    FPeers.remove(peer);
    peer->deleteLater();
}

void CommandSocket::Answer(QLocalSocket* peer)
{
    if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > kLineLimit)
            LetGo(peer);
        return;
    }
    const QByteArray word = peer->readLine(kLineLimit).trimmed();
    const auto command = morunata::ProgramCommandFromWord(word.toStdString());
    if (!command)
        peer->write("unknown command\n");
    else
        peer->write(FHandler(*command) ? "ok\n" : "ending\n");
    peer->disconnectFromServer();
}
