#include "app/instance_channel.h"

#include "app/command_socket.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QLocalSocket>
#include <QObject>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using morunata::Command;

namespace {

const QString kObjectPath = QStringLiteral("/org/morunata/Program");
const QString kInterface = QStringLiteral("org.morunata.Program");
const QString kEndingError = QStringLiteral("org.morunata.Program.Error.Ending");
const QString kRefusedError = QStringLiteral("org.morunata.Program.Error.Refused");
constexpr int kAnswerMs = 10000;
// An answer is a short line; more is not from a program of ours.
constexpr qint64 kLineLimit = 64;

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
        else {
            FSocket = std::make_unique<CommandSocket>(address.socketPath, FHandler);
            FError = FSocket->error();
        }
    }

    ~Impl() override
    {
        if (!FBusName.isEmpty()) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.unregisterService(FBusName);
            bus.unregisterObject(kObjectPath);
        }
    }

    bool listening() const { return !FBusName.isEmpty() || (FSocket && FSocket->listening()); }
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

    Handler FHandler;
    std::unique_ptr<BusReceiver> FReceiver;
    QString FBusName;
    std::unique_ptr<CommandSocket> FSocket;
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
