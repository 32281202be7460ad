#include "ui/error_box.h"

#include "app/error.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

void ShowErrorBox(const std::string& message, QWidget* parent)
{
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(morunata::kApplicationTitle),
        QString::fromUtf8(morunata::ErrorBoxText(message)), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

bool RunGuarded(const std::function<void()>& handler, QWidget* parent)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(e.what(), parent);
    } catch (...) {
        ShowErrorBox("Unknown error", parent);
    }
    return false;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    RunGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
