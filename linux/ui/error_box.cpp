/*
 * Failures end here as modal boxes, and exceptions are kept away from Qt:
 * GuardedApplication::notify runs event delivery under RunGuarded, which turns an exception into a
 * call of ShowErrorBox, where the shared gBoxes decides by text whether a box may open.
 */
#include "ui/error_box.h"

#include "app/error.h"
#include "app/notice_gate.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {
morunata::NoticeGate gBoxes;
} // namespace

void ShowErrorBox(const std::string& message, QWidget* parent)
{
    const std::string text = morunata::ErrorBoxText(message);
    if (!gBoxes.Open(text))
        return;
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(morunata::kApplicationTitle),
        QString::fromUtf8(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
    // Runs only after exec has returned, so the text stays registered throughout the box's own
    // event loop.
    gBoxes.Closed(text);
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
    // Stays false if delivery throws.
    bool result = false;
    RunGuarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}
