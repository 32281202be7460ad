// Puts what was recorded on the disk soon after it was recorded, so that a
// crash, a kill or a lost X connection costs at most the last second.
#pragma once

#include <QObject>
#include <QTimer>

namespace morunata {
class TMainForm;
}
class QWidget;

class HistoryFlush : public QObject {
public:
    HistoryFlush(QWidget& window, morunata::TMainForm& form);
    ~HistoryFlush() override;

private:
    morunata::TMainForm& FForm;
    QTimer FTimer;
};
