// The other X clients of the hot key tests: peers/grab_key (a client that
// holds a key grab, or a window that takes the focus, so every press is
// proven to come from another program's keyboard focus) and xdotool.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>
#include <memory>

// X modifier masks as the core protocol numbers them.
constexpr unsigned kShiftMask = 1, kLockMask = 2, kControlMask = 4, kMod1Mask = 8;
// Keysyms the tests press.
constexpr unsigned kXK_F1 = 0xffbe, kXK_F2 = 0xffbf, kXK_F11 = 0xffc8, kXK_F24 = 0xffd5;

class GrabKeyPeer {
public:
    // Runs grab_key with the arguments and waits for its first line.
    explicit GrabKeyPeer(const QStringList& args)
    {
        FProcess.start(QStringLiteral(GRAB_KEY), args);
        if (FProcess.waitForStarted(5000) && FProcess.waitForReadyRead(5000))
            FLine = QString::fromLatin1(FProcess.readLine()).trimmed();
    }
    ~GrabKeyPeer()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(1000);
    }
    QString line() const { return FLine; }

    static std::unique_ptr<GrabKeyPeer> Grab(unsigned keysym, unsigned mask)
    {
        return std::make_unique<GrabKeyPeer>(QStringList { "grab", QString::number(keysym), QString::number(mask) });
    }
    // A window of another client that holds the keyboard focus.
    static std::unique_ptr<GrabKeyPeer> Focus() { return std::make_unique<GrabKeyPeer>(QStringList { "focus" }); }

    static QString Run(const QStringList& args)
    {
        QProcess process;
        process.start(QStringLiteral(GRAB_KEY), args);
        process.waitForFinished(5000);
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    }
    static unsigned KeyCode(unsigned keysym) { return Run({ "keycode", QString::number(keysym) }).toUInt(); }
    static bool Remap(unsigned keycode, unsigned keysym)
    {
        return Run({ "remap", QString::number(keycode), QString::number(keysym) }) == "remapped";
    }

private:
    QProcess FProcess;
    QString FLine;
};

// Presses keys with xdotool, as the user would on the keyboard; it returns
// once the server has taken the presses.
inline bool XdoKey(const QString& keys)
{
    return QProcess::execute(
               QStringLiteral("xdotool"), QStringList { QStringLiteral("key") } + keys.split(u' ', Qt::SkipEmptyParts))
        == 0;
}
