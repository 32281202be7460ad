// A desktop portal's GlobalShortcuts on the session bus, as the tests need
// one to behave: fake_portal MODE, where MODE is
//   silent   owns the portal's name and never answers;
//   refuse   answers the probe, and refuses every shortcut session;
//   fail     answers the probe, and the session call with an error (a
//            portal that has no backend for this desktop);
//   discard  makes the session, and refuses to bind (as GNOME 48 does for
//            a program without an application id);
//   bind     makes the session and binds only the "record" shortcut, to
//            TRIGGER (argument 2, default "Ctrl+F1"); a line "press ID" on
//            standard input sends that shortcut's Activated signal from the
//            newest session;
//   once     binds as bind does, but a session only once: a second binding
//            in one session is refused (as GNOME 48 does);
//   changed  binds as bind does, says so with ShortcutsChanged, and then
//            answers the binding with a failure (as GNOME 48.0 may).
// Every mode but silent takes the application id a program registers.
// It prints "ready" once it owns the name, and one line for each call.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kInterface = "org.freedesktop.portal.GlobalShortcuts";

struct Shortcut {
    QString id;
    QVariantMap properties;
};

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(Shortcut)
Q_DECLARE_METATYPE(QList<Shortcut>)

namespace {

class Portal : public QDBusVirtualObject {
public:
    Portal(QString mode, QString trigger)
        : FMode(std::move(mode))
        , FTrigger(std::move(trigger))
    {
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        std::printf("%s\n", qPrintable(message.member()));
        std::fflush(stdout);
        if (FMode == QLatin1String("silent")) {
            message.setDelayedReply(true); // and never answered
            return true;
        }
        if (message.member() == QLatin1String("Register")) {
            std::printf("app id %s\n", qPrintable(message.arguments().value(0).toString()));
            std::fflush(stdout);
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (message.member() == QLatin1String("CreateSession")) {
            if (FMode == QLatin1String("fail")) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), QStringLiteral("no backend")));
                return true;
            }
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            Respond(message, connection, options, FMode == QLatin1String("refuse") ? 2u : 0u,
                { { QStringLiteral("session_handle"), NewSession() } });
            return true;
        }
        if (message.member() == QLatin1String("BindShortcuts")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(3));
            const QString session = message.arguments().value(0).value<QDBusObjectPath>().path();
            if (FMode == QLatin1String("discard") || (FMode == QLatin1String("once") && FBound.contains(session))) {
                Respond(message, connection, options, 2, {});
                return true;
            }
            FBound << session;
            QList<Shortcut> bound;
            const auto asked = qdbus_cast<QList<Shortcut>>(message.arguments().value(1));
            for (const Shortcut& shortcut : asked) {
                std::printf("asked %s %s\n", qPrintable(shortcut.id),
                    qPrintable(shortcut.properties.value(QStringLiteral("preferred_trigger")).toString()));
                // The desktop keeps every key but the record one's for itself.
                QVariantMap properties { { QStringLiteral("description"),
                    shortcut.properties.value(QStringLiteral("description")) } };
                if (shortcut.id == QLatin1String("record"))
                    properties[QStringLiteral("trigger_description")] = FTrigger;
                bound.append({ shortcut.id, properties });
            }
            std::fflush(stdout);
            if (FMode == QLatin1String("changed")) {
                QDBusMessage changed = QDBusMessage::createSignal(
                    QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("ShortcutsChanged"));
                changed << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(bound);
                connection.send(changed);
                Respond(message, connection, options, 2, {});
                return true;
            }
            Respond(message, connection, options, 0, { { QStringLiteral("shortcuts"), QVariant::fromValue(bound) } });
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

private:
    // Answers with the request's path, then sends its Response.
    static void Respond(const QDBusMessage& message, const QDBusConnection& connection, const QVariantMap& options,
        uint response, const QVariantMap& results)
    {
        const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        connection.send(signal);
    }

public:
    QString NewSession()
    {
        FSession = QStringLiteral("/org/freedesktop/portal/desktop/session/%1").arg(++FSessions);
        return FSession;
    }
    QString FSession = QStringLiteral("/org/freedesktop/portal/desktop/session/1");

private:
    QString FMode;
    QString FTrigger;
    int FSessions = 0;
    QStringList FBound;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("bind");
    const QString trigger = argc > 2 ? QString::fromUtf8(argv[2]) : QStringLiteral("Ctrl+F1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    Portal portal(mode, trigger);
    if (!bus.registerVirtualObject(QString::fromLatin1(kPath), &portal, QDBusConnection::SingleNode)
        || !bus.registerService(QString::fromLatin1(kService))) {
        std::fprintf(stderr, "fake_portal: cannot own the portal's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        line[n] = 0;
        const QString command = QString::fromLatin1(line).trimmed();
        if (!command.startsWith(QLatin1String("press ")))
            return;
        QDBusMessage activated = QDBusMessage::createSignal(
            QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(portal.FSession))
                  << command.mid(6) << qulonglong(0) << QVariantMap();
        bus.send(activated);
    });
    return app.exec();
}
