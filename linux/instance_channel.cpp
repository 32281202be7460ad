#include "instance_channel.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QLocalSocket>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <list>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

using morunata::Command;

namespace {

const QString kObjectPath = QStringLiteral("/org/morunata/Program");
const QString kInterface = QStringLiteral("org.morunata.Program");
const QString kEndingError = QStringLiteral("org.morunata.Program.Error.Ending");
const QString kRefusedError = QStringLiteral("org.morunata.Program.Error.Refused");
constexpr int kAnswerMs = 10000;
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

std::string CanonicalFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    std::string text = ec ? folder : canonical.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// A folder only this user can enter: theirs, not a link, and closed to group
// and others.
bool PrivateFolder(const std::string& folder)
{
    struct stat info { };
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR is the place for the lock and the socket. Where it is
// unset or not the user's own (a shell without a login session, say), the
// session's usual one is, so that such a start still finds the program of
// the desktop; else a folder of the user's own in /tmp.
std::string RuntimeFolder(std::string* error)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && PrivateFolder(runtime))
        return runtime;
    const std::string session = "/run/user/" + std::to_string(::getuid());
    if (PrivateFolder(session))
        return session;
    const std::string own = "/tmp/morunata-" + std::to_string(::getuid());
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = own + ": " + Reason(errno);
        return {};
    }
    if (!PrivateFolder(own)) {
        *error = own + " is not this user's own folder";
        return {};
    }
    return own;
}

// Whether the user's session has a bus to connect to: named in the
// environment, or at the place the bus's library looks by default. Without
// either, a connection would try to start a bus through X11, which can take
// seconds to fail, at every command.
bool SessionBusConfigured()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info { };
    return runtime && *runtime == '/' && ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0
        && S_ISSOCK(info.st_mode);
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

FolderLock::FolderLock(const std::string& folder)
{
    const ChannelAddress address = ChannelAddressOf(folder);
    if (address.lockPath.empty()) {
        FError = address.error;
        return;
    }
    // Close-on-exec: a program started from ours must not hold the folder.
    FFd = ::open(address.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) == 0)
        FState = State::Taken;
    else if (FFd >= 0 && errno == EWOULDBLOCK)
        FState = State::HeldElsewhere;
    else {
        FState = State::Failed;
        FError = address.lockPath + ": " + Reason(errno);
    }
}

FolderLock::~FolderLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

ChannelAddress ChannelAddressOf(const std::string& folder)
{
    // The user is part of the name too, for a bus that more users share.
    const std::string owner = std::to_string(::getuid()) + ":" + CanonicalFolder(folder);
    const std::string hash = QCryptographicHash::hash(QByteArray::fromStdString(owner), QCryptographicHash::Sha256)
                                 .toHex()
                                 .left(16)
                                 .toStdString();
    ChannelAddress address;
    // Bus name elements must not start with a digit.
    address.busName = QStringLiteral("org.morunata.Program.f") + QString::fromStdString(hash);
    const std::string runtime = RuntimeFolder(&address.error);
    if (!runtime.empty()) {
        address.socketPath = runtime + "/morunata-" + hash + ".socket";
        address.lockPath = runtime + "/morunata-" + hash + ".lock";
    }
    return address;
}

namespace {

Delivery SendOverBus(const ChannelAddress& address, Command command, std::string* error)
{
    if (!SessionBusConfigured())
        return Delivery::NoProgram;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Delivery::NoProgram;
    QDBusMessage call = QDBusMessage::createMethodCall(address.busName, kObjectPath, kInterface, "Command");
    call << QString::fromStdString(morunata::CommandWord(command));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Delivery::Delivered;
    const QString name = reply.errorName();
    if (name == kEndingError || name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return Delivery::NoProgram;
    *error = (name + ": " + reply.errorMessage()).toStdString();
    return Delivery::Failed;
}

Delivery SendOverSocket(const ChannelAddress& address, Command command, std::string* error)
{
    if (address.socketPath.empty())
        return Delivery::NoProgram;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(address.socketPath));
    if (!socket.waitForConnected(kAnswerMs))
        return Delivery::NoProgram; // no socket, or nobody behind it
    socket.write(QByteArray::fromStdString(morunata::CommandWord(command) + "\n"));
    if (!socket.waitForBytesWritten(kAnswerMs)) {
        *error = socket.errorString().toStdString();
        return Delivery::Failed;
    }
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState) {
        if (!socket.waitForReadyRead(kAnswerMs))
            break;
    }
    const QByteArray answer = socket.readLine(kLineLimit).trimmed();
    if (answer == "ok")
        return Delivery::Delivered;
    if (answer == "ending")
        return Delivery::NoProgram;
    *error = answer.isEmpty() ? "no answer on " + address.socketPath : answer.toStdString();
    return Delivery::Failed;
}

} // namespace

Delivery SendCommand(const std::string& folder, Command command, std::string* error)
{
    const ChannelAddress address = ChannelAddressOf(folder);
    // The program listens on both; a start that sees no bus uses the socket.
    const Delivery overBus = SendOverBus(address, command, error);
    if (overBus != Delivery::NoProgram)
        return overBus;
    return SendOverSocket(address, command, error);
}

// The object on the bus that later starts call.
class BusReceiver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.morunata.Program")

public:
    explicit BusReceiver(InstanceServer::Handler handler)
        : FHandler(std::move(handler))
    {
    }

public Q_SLOTS:
    Q_SCRIPTABLE void Command(const QString& word)
    {
        // The session bus admits only its own user; the check stays in case
        // a bus was set up to admit others.
        const auto caller = connection().interface()->serviceUid(message().service());
        if (!caller.isValid() || caller.value() != ::getuid()) {
            sendErrorReply(kRefusedError, QStringLiteral("commands come from this user only"));
            return;
        }
        const auto command = morunata::ProgramCommandFromWord(word.toStdString());
        if (!command) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("unknown command"));
            return;
        }
        if (!FHandler(*command))
            sendErrorReply(kEndingError, QStringLiteral("the program is ending"));
    }

private:
    InstanceServer::Handler FHandler;
};

class InstanceServer::Impl : public QObject {
public:
    Impl(const std::string& folder, Handler handler)
        : FHandler(std::move(handler))
    {
        const ChannelAddress address = ChannelAddressOf(folder);
        // The socket as well as the bus: a start from a shell that does not
        // see the desktop's bus still finds the program.
        if (SessionBusConfigured())
            ListenOnBus(address.busName);
        if (address.socketPath.empty())
            FError = address.error;
        else
            ListenOnSocket(address.socketPath);
    }

    ~Impl() override
    {
        FAccepting.reset();
        // Closing a peer tells its connections, which must not reach a
        // peer half gone or this.
        for (QLocalSocket* peer : std::list<QLocalSocket*>(std::move(FPeers))) {
            QObject::disconnect(peer, nullptr, nullptr, nullptr);
            delete peer;
        }
        if (!FSocketPath.empty())
            ::unlink(FSocketPath.c_str());
        if (!FBusName.isEmpty()) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.unregisterService(FBusName);
            bus.unregisterObject(kObjectPath);
        }
    }

    bool listening() const { return !FBusName.isEmpty() || FListening; }
    const std::string& error() const { return FError; }

private:
    void ListenOnBus(const QString& name)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        FReceiver = std::make_unique<BusReceiver>(FHandler);
        if (bus.registerObject(kObjectPath, FReceiver.get(), QDBusConnection::ExportScriptableSlots)) {
            const auto taken = bus.interface()->registerService(
                name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
            if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered) {
                FBusName = name;
                return;
            }
            bus.unregisterObject(kObjectPath);
        }
        FReceiver.reset();
    }

    void ListenOnSocket(const std::string& path)
    {
        sockaddr_un name {};
        name.sun_family = AF_UNIX;
        if (path.size() >= sizeof name.sun_path) {
            FError = path + ": " + Reason(ENAMETOOLONG);
            return;
        }
        path.copy(name.sun_path, path.size());
        FListener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        // The folder lock is held, so a socket file left there is from a
        // program that has ended.
        ::unlink(path.c_str());
        if (FListener.get() < 0
            || ::bind(FListener.get(), reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0) {
            FError = path + ": " + Reason(errno);
            return;
        }
        FSocketPath = path;
        // Owner-only before anyone can connect, whatever the folder it is
        // in. Others are shown out by their user id as well; a socket they
        // could open is still worth a word.
        if (::chmod(path.c_str(), 0600) != 0)
            std::fprintf(
                stderr, "morunata: cannot make %s private to its user: %s\n", path.c_str(), Reason(errno).c_str());
        if (::listen(FListener.get(), SOMAXCONN) != 0) {
            FError = path + ": " + Reason(errno);
            return;
        }
        FListening = true;
        FAccepting = std::make_unique<QSocketNotifier>(FListener.get(), QSocketNotifier::Read);
        QObject::connect(FAccepting.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
    }

    // One peer at a time: the peers held are read between two accepts, so a
    // start that has sent its command is answered before it could be let go.
    void Accept()
    {
        const int fd = ::accept4(FListener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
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

    // Out of descriptors: the longest-held peer goes, for the one waiting;
    // with none held, accepting pauses and the waiting peers stay queued.
    void MakeRoom()
    {
        if (!FPeers.empty()) {
            LetGo(FPeers.front());
            return;
        }
        FAccepting->setEnabled(false);
        QTimer::singleShot(kAcceptAgainMs, this, [this] { FAccepting->setEnabled(true); });
    }

    void LetGo(QLocalSocket* peer)
    {
        peer->abort();
        Forget(peer);
    }

    // Off the list, and gone once its events are handled.
    void Forget(QLocalSocket* peer)
    {
        FPeers.remove(peer);
        peer->deleteLater();
    }

    void Answer(QLocalSocket* peer)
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

    // A descriptor closed with its owner.
    class Fd {
    public:
        ~Fd() { reset(-1); }
        int get() const { return FFd; }
        void reset(int fd)
        {
            if (FFd >= 0)
                ::close(FFd);
            FFd = fd;
        }

    private:
        int FFd = -1;
    };

    Handler FHandler;
    std::unique_ptr<BusReceiver> FReceiver;
    QString FBusName;
    Fd FListener;
    std::string FSocketPath; // the socket file made, removed at the end
    bool FListening = false;
    std::unique_ptr<QSocketNotifier> FAccepting;
    std::list<QLocalSocket*> FPeers; // in the order they came
    std::string FError;
};

InstanceServer::InstanceServer(const std::string& folder, Handler handler)
    : FImpl(std::make_unique<Impl>(folder, std::move(handler)))
{
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const
{
    return FImpl->listening();
}

const std::string& InstanceServer::error() const
{
    return FImpl->error();
}

#include "instance_channel.moc"
