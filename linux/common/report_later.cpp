/*
 * Queues each message on the application's event loop and hands it to the installed shower, or to
 * stderr, once the loop runs again.
 */
#include "common/report_later.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace morunata {

namespace {

std::function<void(const std::string&)>& Shower()
{
    static std::function<void(const std::string&)> show;
    return show;
}

} // namespace

void SetErrorShower(std::function<void(const std::string&)> show)
{
    Shower() = std::move(show);
}

void ReportLater(const std::string& message)
{
    // The message is copied, since the caller's string may be gone by then. The shower is looked
    // up when the timer fires, so one installed meanwhile is used.
    QTimer::singleShot(0, QCoreApplication::instance(), [message] {
        if (Shower())
            Shower()(message);
        else
            std::fprintf(stderr, "%s\n", message.c_str());
    });
}

void ReportLater(std::exception_ptr error)
{
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    ReportLater(message);
}

} // namespace morunata
