// KDE's portal of Plasma 5.27 answers a binding with the triggers it was
// asked for, also where KWin keeps the key for itself (Ctrl+F1 to F4 switch
// desktops) and kglobalaccel gave the action no key at all. Where
// kglobalaccel runs, the keys the actions really hold are read back from it.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>

// bound: the portal's answer, trigger by action id. done gets it with the
// actions that hold no key taken out (unchanged where kglobalaccel does not
// run), from the event loop, unless context is gone by then.
void CheckKdeBoundKeys(QDBusConnection bus, QObject* context, std::map<std::string, QString> bound,
    std::function<void(const std::map<std::string, QString>&)> done);
