#include "app/history_flush.h"

#include "app/main_form.h"
#include "ui/error_box.h"

#include <QWidget>

namespace {
// From the first change to its flush: a burst of copies is written once,
// and the whole flush stays well within a second.
constexpr int kFlushDelayMs = 300;
} // namespace

HistoryFlush::HistoryFlush(QWidget& window, morunata::TMainForm& form)
    : FForm(form)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(kFlushDelayMs);
    QObject::connect(
        &FTimer, &QTimer::timeout, this, [this, &window] { RunGuarded([this] { FForm.FlushHistory(); }, &window); });
    FForm.SetFlushScheduler([this] {
        if (!FTimer.isActive())
            FTimer.start();
    });
}

HistoryFlush::~HistoryFlush()
{
    FForm.SetFlushScheduler(nullptr);
}
