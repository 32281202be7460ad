/*
 * Moves whole byte strings through pipes without blocking the event loop. PipeReader collects data
 * until end of file and reports it once, as a success or a failure. SendThroughPipe writes what
 * fits at once and leaves the rest to a PipeWriter, which continues when the pipe has room. Both
 * classes own their descriptor and give up when no bytes move for the stall time.
 */
#include "wayland/pipe_transfer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace morunata {

namespace {
void MakeNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Full means try again later; All and Broken both end the transfer.
enum class Written { All, Full, Broken };

// Writes bytes from written on until they are all out or the pipe is full.
Written WriteSome(int fd, const std::string& bytes, std::size_t& written)
{
    // written is updated in place, so the next call resumes there: if 65536 of 100000 bytes fit,
    // it returns Full and continues from byte 65536.
    while (written < bytes.size()) {
        // EPIPE is returned only where SIGPIPE is ignored or blocked; by default that signal ends
        // the process.
        ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN)
            return Written::Full;
        return Written::Broken; // the reader went away (EPIPE) or the pipe broke
    }
    return Written::All;
}
} // namespace

void SendThroughPipe(int fd, std::string bytes, int stallTimeoutMs, QObject* parent)
{
    MakeNonBlocking(fd);
    std::size_t written = 0;
    // Empty bytes count as All, so the reader just sees end of file. A broken pipe ends here too,
    // without a report.
    if (WriteSome(fd, bytes, written) != Written::Full) {
        ::close(fd);
        return;
    }
    auto* writer = new PipeWriter(fd, std::move(bytes), written, stallTimeoutMs, parent);
    QObject::connect(writer, &PipeWriter::Finished, writer, &QObject::deleteLater);
}

PipeReader::PipeReader(int fd, Limits limits, std::function<void(std::string)> done, std::function<void()> failed)
    : FFd(fd)
    , FLimits(limits)
    , FDone(std::move(done))
    , FFailed(std::move(failed))
{
    // ReadSome reads until EAGAIN, so on a blocking descriptor its last read would hang.
    MakeNonBlocking(FFd);
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &PipeReader::ReadSome);
    FStall.setSingleShot(true);
    FStall.setInterval(FLimits.stallTimeoutMs);
    connect(&FStall, &QTimer::timeout, this, [this] { Finish(false); });
    // Started at once, so an owner that never writes anything also times out.
    FStall.start();
}

PipeReader::~PipeReader()
{
    // The notifier goes first so that it never watches a closed descriptor.
    FNotifier.reset();
    if (FFd >= 0)
        ::close(FFd);
}

void PipeReader::ReadSome()
{
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(FFd, buffer, sizeof buffer);
        if (got > 0) {
            // Exactly maxBytes is accepted: with a limit of 100 and 60 held, 40 more pass and 41
            // fail.
            if (FData.size() + static_cast<std::size_t>(got) > FLimits.maxBytes) {
                Finish(false);
                return;
            }
            FData.append(buffer, static_cast<std::size_t>(got));
            // Each piece restarts the timer, so a slow but steady transfer is not cut off.
            FStall.start();
            continue;
        }
        if (got == 0) {
            Finish(true);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            Finish(false);
        return;
    }
}

// The callbacks may let go of this reader (with deleteLater: it may be in
// its own notifier's or timer's signal): nothing here runs after them.
void PipeReader::Finish(bool ok)
{
    FStall.stop();
    FNotifier->setEnabled(false);
    ::close(FFd);
    // Keeps the destructor from closing a number that may by then belong to another file.
    FFd = -1;
    if (ok) {
        auto done = std::move(FDone);
        if (done)
            done(std::move(FData));
    } else {
        auto failed = std::move(FFailed);
        if (failed)
            failed();
    }
}

PipeWriter::PipeWriter(int fd, std::string bytes, std::size_t written, int stallTimeoutMs, QObject* parent)
    : QObject(parent)
    , FFd(fd)
    , FBytes(std::move(bytes))
    , FWritten(written)
{
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Write);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &PipeWriter::WriteMore);
    FStall.setSingleShot(true);
    FStall.setInterval(stallTimeoutMs);
    connect(&FStall, &QTimer::timeout, this, &PipeWriter::Finish);
    FStall.start();
}

PipeWriter::~PipeWriter()
{
    FNotifier.reset();
    if (FFd >= 0)
        ::close(FFd);
}

void PipeWriter::WriteMore()
{
    const std::size_t before = FWritten;
    const Written written = WriteSome(FFd, FBytes, FWritten);
    if (written == Written::Full) {
        // A wake-up that wrote nothing must not extend the stall time.
        if (FWritten != before)
            FStall.start();
        return;
    }
    Finish();
}

void PipeWriter::Finish()
{
    FStall.stop();
    FNotifier->setEnabled(false);
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FBytes.clear();
    // SendThroughPipe connects this signal to deleteLater, so the writer removes itself.
    emit Finished();
}

} // namespace morunata
