// Errors raised inside Qt's clipboard handling are shown once that handling
// is done: Qt does not let exceptions cross its event processing, and an
// error box's own event loop must not run inside a selection transfer.
#pragma once

#include "error_box.h"

#include <QCoreApplication>
#include <QTimer>
#include <exception>
#include <string>

namespace morunata {

inline void ReportLater(const std::string& message)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [message] { ShowErrorBox(message); });
}

inline void ReportLater(std::exception_ptr error)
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
