#include "app/session_hot_keys.h"

#include "ui/conf_dialog.h"
#include "wayland/portal_shortcuts.h"
#include "x11/x11_hot_keys.h"

#include <QObject>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

struct RowAction {
    morunata::ConfRow row;
    const char* id;
    const char* description;
    const char* name; // as the dialog's row title says it
};
constexpr RowAction kActions[] = {
    { morunata::rowRecord, "record", "Record every copied text", "ClipRecording" },
    { morunata::rowPlay, "play", "Play: each paste gets the next entry", "ClipPlaying" },
    { morunata::rowStop, "stop", "Stop recording and playing", "ClipStopping" },
};

const char* const kKeyGrabsNote
    = "This desktop gives no program global keys: these work only while a window of an X11 program has "
      "the focus. To use keys anywhere, bind the commands \"morunata record\", \"morunata play\" and "
      "\"morunata stop\" in the desktop's own keyboard shortcut settings.";

// The row of the dialog that a registered combination comes from.
const RowAction* RowOf(const ConfDialog& dialog, std::uint32_t modifiers, std::uint32_t key)
{
    for (const RowAction& action : kActions) {
        if (!dialog.Checked(action.row))
            continue;
        std::uint16_t rowKey = 0;
        morunata::TShiftState shift = 0;
        morunata::ShortCutToKey(dialog.HotKey(action.row), rowKey, shift);
        if (rowKey == key && morunata::ShiftToModifiers(shift) == modifiers)
            return &action;
    }
    return nullptr;
}

class SessionHotKeys : public QObject, public morunata::HotKeySystem {
public:
    // X key grabs from the start: where the desktop's portal binds keys
    // they give way to it once it answers; until then, and where it does
    // not, they fire while an X window has the focus.
    explicit SessionHotKeys(ConfDialog& dialog)
        : FDialog(dialog)
    {
        Use(std::make_unique<X11HotKeys>());
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (!wayland || !*wayland)
            return;
        PortalHotKeys::Probe(this, [this](bool offered) {
            if (offered)
                UsePortal();
            else
                ShowKeyGrabsNote({});
        });
    }

    ~SessionHotKeys() override { FBackend->Detach(); }

    void Attach(std::function<void(int id)> onHotKey) override
    {
        FOnHotKey = std::move(onHotKey);
        FBackend->Attach(FOnHotKey);
    }

    void Detach() override
    {
        FOnHotKey = nullptr;
        FBackend->Detach();
    }

    bool Available() const override { return FBackend->Available(); }

    bool Register(int id, std::uint32_t modifiers, std::uint32_t key) override
    {
        if (!FBackend->Register(id, modifiers, key))
            return false;
        FKeys[id] = { modifiers, key };
        return true;
    }

    void Unregister(int id) override
    {
        FKeys.erase(id);
        FBackend->Unregister(id);
    }

private:
    struct Key {
        std::uint32_t modifiers;
        std::uint32_t key;
    };

    void UsePortal()
    {
        auto actionOf = [this](std::uint32_t modifiers, std::uint32_t key) -> PortalHotKeys::Action {
            const RowAction* row = RowOf(FDialog, modifiers, key);
            return row ? PortalHotKeys::Action { row->id, row->description } : PortalHotKeys::Action {};
        };
        PortalHotKeys::Reports reports;
        reports.onBound = [this](const std::map<std::string, QString>& bound) { ShowBound(bound); };
        reports.onRefused = [this] { UseKeyGrabs(); };
        Use(std::make_unique<PortalHotKeys>(std::move(actionOf), std::move(reports)));
    }

    // The portal refused: back to X key grabs.
    void UseKeyGrabs() { ShowKeyGrabsNote(Use(std::make_unique<X11HotKeys>())); }

    // refused: the rows whose keys another program holds.
    void ShowKeyGrabsNote(const QStringList& refused)
    {
        QString note = QString::fromUtf8(kKeyGrabsNote);
        if (!refused.isEmpty())
            note += QStringLiteral(" Held by another program: %1.").arg(refused.join(QStringLiteral(", ")));
        FDialog.ShowNote(note);
    }

    // What the desktop bound goes to the dialog, and to the log of a program
    // started from a terminal.
    void Tell(const QString& note)
    {
        if (!note.isEmpty())
            std::fprintf(stderr, "morunata: %s\n", qPrintable(note));
        FDialog.ShowNote(note);
    }

    // Hands every key registered so far to the new backend; the names of
    // the rows it refused.
    QStringList Use(std::unique_ptr<morunata::HotKeySystem> backend)
    {
        if (FBackend) {
            FBackend->Detach();
            // It may be the one calling: it goes once its call is done.
            if (auto* object = dynamic_cast<QObject*>(FBackend.get())) {
                object->deleteLater();
                FBackend.release();
            }
            FBackend.reset();
        }
        FBackend = std::move(backend);
        if (FOnHotKey)
            FBackend->Attach(FOnHotKey);
        QStringList refused;
        for (auto it = FKeys.begin(); it != FKeys.end();) {
            if (FBackend->Register(it->first, it->second.modifiers, it->second.key)) {
                ++it;
                continue;
            }
            if (const RowAction* row = RowOf(FDialog, it->second.modifiers, it->second.key))
                refused << QString::fromLatin1(row->name);
            it = FKeys.erase(it);
        }
        return refused;
    }

    // What the desktop bound, row by row, and what to do about a row it
    // left without a key.
    void ShowBound(const std::map<std::string, QString>& bound)
    {
        QStringList got, missing;
        for (const RowAction& action : kActions) {
            bool registered = false;
            for (const auto& [id, key] : FKeys)
                registered = registered || RowOf(FDialog, key.modifiers, key.key) == &action;
            if (!registered)
                continue;
            auto found = bound.find(action.id);
            if (found != bound.end())
                got << QStringLiteral("%1 %2").arg(QString::fromLatin1(action.name), found->second);
            else
                missing << QStringLiteral("%1 (\"%2\")")
                               .arg(QString::fromLatin1(action.name), QString::fromLatin1(action.description));
        }
        QString note;
        if (!got.isEmpty())
            note = QStringLiteral("The desktop bound: %1.").arg(got.join(QStringLiteral(", ")));
        if (!missing.isEmpty())
            note += QStringLiteral("%1The desktop bound no key for %2. Give each a key under morunata in "
                                   "the desktop's keyboard shortcut settings.")
                        .arg(note.isEmpty() ? QString() : QStringLiteral(" "), missing.join(QStringLiteral(", ")));
        Tell(note);
    }

    ConfDialog& FDialog;
    std::unique_ptr<morunata::HotKeySystem> FBackend;
    std::function<void(int)> FOnHotKey;
    std::map<int, Key> FKeys;
};

} // namespace

std::unique_ptr<morunata::HotKeySystem> CreateSessionHotKeys(ConfDialog& dialog)
{
    return std::make_unique<SessionHotKeys>(dialog);
}
