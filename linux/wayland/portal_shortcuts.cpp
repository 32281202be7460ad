#include "wayland/portal_shortcuts.h"

#include "common/virtual_keys.h"
#include "wayland/kde_global_keys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QLoggingCategory>
#include <xkbcommon/xkbcommon.h>

Q_LOGGING_CATEGORY(lcPortal, "morunata.hotkeys.portal", QtWarningMsg)

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kInterface = "org.freedesktop.portal.GlobalShortcuts";
const char* const kRequestInterface = "org.freedesktop.portal.Request";

// The session bus of the desktop, never one started on demand: libdbus
// would launch a private bus for a program that has none, and a portal
// started there binds keys that nothing ever presses.
QDBusConnection DesktopBus()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return QDBusConnection::sessionBus();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString socket = QString::fromLocal8Bit(runtime) + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo(socket).exists())
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket, QStringLiteral("morunata-desktop"));
    return QDBusConnection(QStringLiteral("morunata-no-bus"));
}

} // namespace

// One shortcut as the portal passes it: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(QList<PortalShortcut>)

void PortalHotKeys::Probe(QObject* context, std::function<void(bool offered)> answered)
{
    QDBusConnection bus = DesktopBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, context, [answered] { answered(false); });
        return;
    }
    // The portal knows a program that no sandbox started only by the id it
    // registers, and only before any other call of its connection; without
    // one GNOME's portal binds it no shortcut. A portal older than the
    // registry answers that it has no such interface, which changes nothing.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    registration << QStringLiteral(MORUNATA_APP_ID) << QVariantMap();
    auto* registered = new QDBusPendingCallWatcher(bus.asyncCall(registration, kProbeTimeoutMs), context);
    QObject::connect(registered, &QDBusPendingCallWatcher::finished, context, [registered, context, answered] {
        registered->deleteLater();
        if (registered->isError()) {
            qCDebug(lcPortal, "no application id registered: %s", qPrintable(registered->error().message()));
            // A portal that did not answer in the probe's time is taken for none.
            if (registered->error().type() == QDBusError::NoReply || registered->error().type() == QDBusError::Timeout) {
                answered(false);
                return;
            }
        }
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QString::fromLatin1(kInterface) << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(DesktopBus().asyncCall(get, kProbeTimeoutMs), context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, answered] {
            watcher->deleteLater();
            if (watcher->isError())
                qCDebug(lcPortal, "no shortcuts portal: %s", qPrintable(watcher->error().message()));
            answered(!watcher->isError());
        });
    });
}

PortalHotKeys::PortalHotKeys(ActionOf actionOf, Reports reports)
    : FActionOf(std::move(actionOf))
    , FReports(std::move(reports))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Registrations come one by one; the portal binds them all at once.
    FBindSoon.setSingleShot(true);
    FBindSoon.setInterval(0);
    connect(&FBindSoon, &QTimer::timeout, this, &PortalHotKeys::Bind);
    if (!DesktopBus().connect(
            kService, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(Activated(QDBusMessage)))
        || !DesktopBus().connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
            SLOT(ShortcutsChanged(QDBusMessage))))
        qCWarning(lcPortal, "cannot listen to the portal's shortcuts");
}

PortalHotKeys::~PortalHotKeys()
{
    CloseSession();
}

// Closing the session withdraws its shortcuts.
void PortalHotKeys::CloseSession()
{
    if (!FSession.isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(
            kService, FSession, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
        DesktopBus().call(close, QDBus::NoBlock);
    }
    FSession.clear();
    FSessionBound = false;
    FBound.clear();
}

void PortalHotKeys::Attach(std::function<void(int id)> onHotKey)
{
    FOnHotKey = std::move(onHotKey);
}

void PortalHotKeys::Detach()
{
    FOnHotKey = nullptr;
}

bool PortalHotKeys::Register(int id, std::uint32_t modifiers, std::uint32_t key)
{
    Action action = FActionOf ? FActionOf(modifiers, key) : Action {};
    QString trigger = Trigger(modifiers, key);
    qCDebug(lcPortal, "register %d (%u, 0x%x): %s as %s", id, modifiers, key, action.id.c_str(), qPrintable(trigger));
    if (action.id.empty() || trigger.isEmpty())
        return false;
    FBindings[id] = { std::move(action), trigger };
    FBindSoon.start();
    return true;
}

// The portal cannot take one shortcut back; a withdrawn one no longer fires
// here, and the next binding leaves it out.
void PortalHotKeys::Unregister(int id)
{
    FBindings.erase(id);
}

QString PortalHotKeys::Trigger(std::uint32_t modifiers, std::uint32_t key)
{
    const VirtualKey* vk = key <= 0xff ? FindVirtualKey(static_cast<std::uint8_t>(key)) : nullptr;
    if (!vk || !vk->keysym)
        return {};
    char name[64];
    if (xkb_keysym_get_name(vk->keysym, name, sizeof name) <= 0)
        return {};
    QString trigger;
    if (modifiers & morunata::MOD_CONTROL_FLAG)
        trigger += QStringLiteral("CTRL+");
    if (modifiers & morunata::MOD_ALT_FLAG)
        trigger += QStringLiteral("ALT+");
    if (modifiers & morunata::MOD_SHIFT_FLAG)
        trigger += QStringLiteral("SHIFT+");
    return trigger + QString::fromLatin1(name);
}

// The portal answers a request with a Response signal on a path made of our
// bus name and the token we pass; it is listened to before the call.
QString PortalHotKeys::RequestPath(const QString& token) const
{
    QString sender = DesktopBus().baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// WORKAROUND: KDE's portal of Plasma 5.27 takes the shortcuts only from the
// options of CreateSession and ignores those of BindShortcuts; newer portals
// take them from BindShortcuts. The session is made with the first binding,
// and both calls carry the shortcuts.
void PortalHotKeys::CreateSession(const QList<PortalShortcut>& shortcuts)
{
    FCreating = true;
    FOffered = KeySet();
    const QString token = QStringLiteral("morunata%1").arg(++FToken);
    DesktopBus().connect(kService, RequestPath(token), kRequestInterface, QStringLiteral("Response"), this,
        SLOT(SessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    call << QVariantMap { { QStringLiteral("handle_token"), token },
        { QStringLiteral("session_handle_token"), SessionToken() },
        { QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts) } };
    // A portal without a backend for this desktop answers the call itself
    // with an error; that is a refusal too.
    auto* watcher = new QDBusPendingCallWatcher(DesktopBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            SessionCallFailed(watcher->error().message());
    });
}

// KDE's portal names the desktop's shortcut group after the first session's
// token, which stays the program's name; a later session (GNOME binds one
// session once) needs a path of its own.
QString PortalHotKeys::SessionToken()
{
    return FSessions++ == 0 ? QStringLiteral("morunata") : QStringLiteral("morunata%1").arg(FSessions);
}

void PortalHotKeys::SessionCallFailed(const QString& error)
{
    qCWarning(lcPortal, "the portal refused a shortcut session: %s", qPrintable(error));
    FCreating = false;
    if (FReports.onRefused)
        FReports.onRefused();
}

void PortalHotKeys::SessionCreated(uint response, const QVariantMap& results)
{
    FCreating = false;
    if (response != 0) {
        qCWarning(lcPortal, "the desktop refused a shortcut session (%u)", response);
        if (FReports.onRefused)
            FReports.onRefused();
        return;
    }
    QVariant handle = results.value(QStringLiteral("session_handle"));
    FSession = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    // A portal that took the shortcuts with the session answers with them;
    // binding them again would only open the desktop's settings once more.
    if (results.contains(QStringLiteral("shortcuts"))) {
        FBound = FOffered;
        ReportBound(results.value(QStringLiteral("shortcuts")));
    }
    if (FBindPending)
        Bind();
}

QStringList PortalHotKeys::KeySet() const
{
    QStringList keys;
    for (const auto& [id, binding] : FBindings)
        keys << QString::fromStdString(binding.action.id) + QLatin1Char('=') + binding.trigger;
    keys.sort();
    return keys;
}

QList<PortalShortcut> PortalHotKeys::Shortcuts() const
{
    QList<PortalShortcut> shortcuts;
    for (const auto& [id, binding] : FBindings)
        shortcuts.append({ QString::fromStdString(binding.action.id),
            { { QStringLiteral("description"), QString::fromStdString(binding.action.description) },
                { QStringLiteral("preferred_trigger"), binding.trigger } } });
    return shortcuts;
}

void PortalHotKeys::Bind()
{
    if (FBindings.empty())
        return;
    if (FSession.isEmpty()) {
        FBindPending = true;
        if (!FCreating)
            CreateSession(Shortcuts());
        return;
    }
    FBindPending = false;
    // The same keys again (the settings dialog closed unchanged): nothing
    // to ask the desktop.
    if (KeySet() == FBound)
        return;
    FBound = KeySet();
    FChangedSinceBind = false;
    const QList<PortalShortcut> shortcuts = Shortcuts();
    const QString token = QStringLiteral("morunata%1").arg(++FToken);
    DesktopBus().connect(kService, RequestPath(token), kRequestInterface, QStringLiteral("Response"), this,
        SLOT(ShortcutsBound(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap { { QStringLiteral("handle_token"), token } };
    DesktopBus().call(call, QDBus::NoBlock);
}

void PortalHotKeys::ShortcutsBound(uint response, const QVariantMap& results)
{
    // WORKAROUND: GNOME 48.0's portal reports the keys it bound (the
    // ShortcutsChanged signal, reported already) and then may answer the
    // binding with a failure all the same; what it reported stands.
    if (response != 0 && FChangedSinceBind) {
        qCDebug(lcPortal, "the desktop answered %u after reporting the keys it bound", response);
        return;
    }
    if (response == 2 && FSessionBound) {
        // GNOME binds a session's shortcuts once and refuses a second
        // binding; new keys go with a new session.
        qCDebug(lcPortal, "the desktop refused to bind the session again; a new session");
        CloseSession();
        Bind();
        return;
    }
    if (response != 0) {
        qCWarning(lcPortal, "the desktop bound no shortcuts (%u)", response);
        FBound.clear();
        // 1: the user cancelled the desktop's dialog; nothing is bound, and
        // the next change of keys asks again. Any other answer is the
        // desktop's refusal (GNOME 48 discards the binding of a program
        // that has no application id).
        if (response != 1) {
            if (FReports.onRefused)
                FReports.onRefused();
            return;
        }
        if (FReports.onBound)
            FReports.onBound({});
        return;
    }
    FSessionBound = true;
    ReportBound(results.value(QStringLiteral("shortcuts")));
}

// The desktop's answer lists the shortcuts it holds with the trigger it gave
// each; one that it could not give a key (a key the desktop keeps for
// itself) comes with no trigger, or not at all.
void PortalHotKeys::ReportBound(const QVariant& shortcuts)
{
    std::map<std::string, QString> bound;
    for (const PortalShortcut& shortcut : qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>())) {
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        qCDebug(lcPortal, "%s bound to %s", qPrintable(shortcut.id), qPrintable(trigger));
        if (!trigger.trimmed().isEmpty())
            bound[shortcut.id.toStdString()] = trigger.trimmed();
    }
    if (FReports.onBound)
        CheckKdeBoundKeys(DesktopBus(), this, std::move(bound), FReports.onBound);
}

// ShortcutsChanged(o session_handle, a(sa{sv}) shortcuts): the keys the
// desktop holds for the session now, after a binding or after the user
// changed them in the desktop's settings.
void PortalHotKeys::ShortcutsChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || FSession.isEmpty() || arguments[0].value<QDBusObjectPath>().path() != FSession)
        return;
    FSessionBound = true;
    FChangedSinceBind = true;
    ReportBound(arguments[1]);
}

// Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
void PortalHotKeys::Activated(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString session = arguments[0].value<QDBusObjectPath>().path();
    const QString shortcut = arguments[1].toString();
    qCDebug(lcPortal, "%s pressed in %s", qPrintable(shortcut), qPrintable(session));
    if (session != FSession || !FOnHotKey)
        return;
    for (const auto& [id, binding] : FBindings) {
        if (QString::fromStdString(binding.action.id) == shortcut) {
            FOnHotKey(id);
            return;
        }
    }
}
