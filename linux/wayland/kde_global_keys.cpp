#include "wayland/kde_global_keys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QList>

namespace {

const char* const kService = "org.kde.kglobalaccel";

using Bound = std::map<std::string, QString>;
using Done = std::function<void(const Bound&)>;

// Runs then(reply) once the call is answered; an error ends the check with
// the portal's answer as it was.
void Ask(QDBusConnection bus, QObject* context, QDBusMessage call, const Bound& bound, const Done& done,
    std::function<void(const QDBusMessage&)> then)
{
    // A desktop without kglobalaccel must not get one started.
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, bound, done, then] {
        watcher->deleteLater();
        if (watcher->isError())
            done(bound);
        else
            then(watcher->reply());
    });
}

// allShortcutInfos: a(ssssssaiai), each an action's unique name, five more
// names, its keys and its default keys; a key of 0 is none.
void TakeOutKeyless(const QDBusMessage& reply, Bound& bound)
{
    if (reply.arguments().isEmpty())
        return;
    const QDBusArgument infos = reply.arguments().at(0).value<QDBusArgument>();
    infos.beginArray();
    while (!infos.atEnd()) {
        QString action, friendly, component, componentFriendly, context, contextFriendly;
        QList<int> keys, defaults;
        infos.beginStructure();
        infos >> action >> friendly >> component >> componentFriendly >> context >> contextFriendly >> keys >> defaults;
        infos.endStructure();
        if (!keys.isEmpty() && keys != QList<int> { 0 })
            continue;
        bound.erase(action.toStdString());
    }
    infos.endArray();
}

} // namespace

void CheckKdeBoundKeys(QDBusConnection bus, QObject* context, Bound bound, Done done)
{
    QDBusMessage components = QDBusMessage::createMethodCall(kService, QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("allComponents"));
    Ask(bus, context, components, bound, done, [bus, context, bound, done](const QDBusMessage& reply) {
        // The program's component: named after it (Plasma 6 marks a program
        // without an app id with "token_").
        QString path;
        const auto components = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
        for (const QDBusObjectPath& component : components) {
            const QString name = component.path().section(QLatin1Char('/'), -1);
            if (name == QLatin1String("morunata") || name == QLatin1String("token_morunata"))
                path = component.path();
        }
        if (path.isEmpty()) {
            done(bound);
            return;
        }
        QDBusMessage infos = QDBusMessage::createMethodCall(
            kService, path, QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("allShortcutInfos"));
        Ask(bus, context, infos, bound, done, [bound, done](const QDBusMessage& reply) {
            Bound held = bound;
            TakeOutKeyless(reply, held);
            done(held);
        });
    });
}
