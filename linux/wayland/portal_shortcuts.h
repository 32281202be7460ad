// System-wide hot keys on a Wayland desktop through the desktop portal's
// GlobalShortcuts interface: the program asks for its three actions with the
// settings dialog's keys as preferred triggers, the desktop binds them (and
// may ask the user), answers with the triggers it bound, and tells when one
// is pressed.
#pragma once

#include "hotkey/cool_keys.h"

#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct PortalShortcut;

class PortalHotKeys : public QObject, public morunata::HotKeySystem {
    Q_OBJECT
public:
    // The action a key combination stands for ("record", "play", "stop")
    // and its description for the desktop's dialog; an empty id when none.
    struct Action {
        std::string id;
        std::string description;
    };
    using ActionOf = std::function<Action(std::uint32_t modifiers, std::uint32_t key)>;
    // What the desktop did with the shortcuts: the trigger it bound for each
    // action id (an action it left unbound is missing); or that it refused
    // the program a shortcut session at all.
    struct Reports {
        std::function<void(const std::map<std::string, QString>& bound)> onBound;
        std::function<void()> onRefused;
    };

    // The portal's time to say whether it offers GlobalShortcuts: a running
    // portal answers within milliseconds, one that the bus starts for the
    // call within about a second; one slower than this is taken for none.
    static constexpr int kProbeTimeoutMs = 2000;
    // Asks the session bus whether the portal offers GlobalShortcuts, without
    // waiting: answered(offered) runs from the event loop, within the probe's
    // time, unless context is gone by then.
    static void Probe(QObject* context, std::function<void(bool offered)> answered);

    PortalHotKeys(ActionOf actionOf, Reports reports);
    ~PortalHotKeys() override;

    void Attach(std::function<void(int id)> onHotKey) override;
    void Detach() override;
    // Every combination with a key the portal can name is taken; the desktop
    // decides about conflicts, in its own dialog.
    bool Register(int id, std::uint32_t modifiers, std::uint32_t key) override;
    void Unregister(int id) override;

    // The portal's trigger text of a combination ("CTRL+SHIFT+F1"); empty
    // when the key has no name.
    static QString Trigger(std::uint32_t modifiers, std::uint32_t key);

private slots:
    void SessionCreated(uint response, const QVariantMap& results);
    void SessionCallFailed(const QString& error);
    void ShortcutsBound(uint response, const QVariantMap& results);
    void ShortcutsChanged(const QDBusMessage& message);
    void Activated(const QDBusMessage& message);

private:
    struct Binding {
        Action action;
        QString trigger;
    };

    QString RequestPath(const QString& token) const;
    QList<PortalShortcut> Shortcuts() const;
    // The actions and triggers of the registered keys, for comparing.
    QStringList KeySet() const;
    void CreateSession(const QList<PortalShortcut>& shortcuts);
    void CloseSession();
    QString SessionToken();
    void Bind();
    void ReportBound(const QVariant& shortcuts);

    ActionOf FActionOf;
    Reports FReports;
    std::function<void(int)> FOnHotKey;
    std::map<int, Binding> FBindings;
    QString FSession;
    // What went with CreateSession, and what the desktop holds now.
    QStringList FOffered;
    QStringList FBound;
    // The session has bound shortcuts once; the desktop has said which
    // since the last binding was asked for.
    bool FSessionBound = false;
    bool FChangedSinceBind = false;
    bool FCreating = false;
    bool FBindPending = false;
    QTimer FBindSoon;
    int FToken = 0;
    int FSessions = 0;
};
