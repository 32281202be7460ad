// Clipboard data moves between programs through pipes. Both ends here are
// driven by Qt's event loop and never wait: a slow or stuck peer costs a
// timeout, not a frozen window.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace morunata {

// Reads one pipe to its end. Exactly one of the callbacks runs, from the
// event loop, after Start: done with every byte, or failed when the writer
// stalls longer than the timeout or writes more than the cap.
class PipeReader : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int stallTimeoutMs;
        std::size_t maxBytes;
    };
    // Takes fd (the read end) over; it becomes non-blocking.
    PipeReader(int fd, Limits limits, std::function<void(std::string)> done, std::function<void()> failed);
    ~PipeReader() override;

private:
    void ReadSome();
    void Finish(bool ok);

    int FFd;
    Limits FLimits;
    std::string FData;
    std::function<void(std::string)> FDone;
    std::function<void()> FFailed;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FStall;
};

// Writes bytes into a pipe and closes it: at once what the pipe takes, the
// rest from the event loop by a PipeWriter (a child of parent, gone once
// done). A reader waits for the bytes: they must not wait behind whatever
// else the loop has to do first, such as a repaint.
void SendThroughPipe(int fd, std::string bytes, int stallTimeoutMs, QObject* parent);

// Writes the rest of bytes into a pipe and closes it; gives up when the
// reader stops reading for longer than the timeout or closes its end.
class PipeWriter : public QObject {
    Q_OBJECT
public:
    // Takes fd (the non-blocking write end) over; written bytes went already.
    PipeWriter(int fd, std::string bytes, std::size_t written, int stallTimeoutMs, QObject* parent);
    ~PipeWriter() override;

signals:
    // Once, when the pipe is closed either way.
    void Finished();

private:
    void WriteMore();
    void Finish();

    int FFd;
    std::string FBytes;
    std::size_t FWritten = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FStall;
};

} // namespace morunata
