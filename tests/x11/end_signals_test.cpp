// The end signals as the program catches them: raised by the test itself,
// so that each arrives at a known point.
#include "common/end_signals.h"

#include <QtTest>
#include <cerrno>
#include <csignal>

namespace {

volatile std::sig_atomic_t gEarlierCalls = 0;

void EarlierHandler(int)
{
    gEarlierCalls = gEarlierCalls + 1;
}

sighandler_t HandlerOf(int signal)
{
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

} // namespace

class EndSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void eachSignalReachesTheLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void eachSignalReachesTheLoop()
    {
        QFETCH(int, signal);
        int calls = 0;
        EndSignals caught([&] { ++calls; });
        QVERIFY2(caught.caught(), caught.error().c_str());
        std::raise(signal);
        QTRY_COMPARE(calls, 1);
    }

    // Far more signals than the pair holds before the loop reads any: the
    // handler neither blocks nor leaves its own errno behind, and the
    // signals end the program once.
    void aFloodKeepsErrnoAndNeverBlocks()
    {
        int calls = 0;
        EndSignals caught([&] { ++calls; });
        QVERIFY(caught.caught());
        for (int i = 0; i < 20000; ++i) {
            errno = EDOM;
            std::raise(SIGTERM);
            QCOMPARE(errno, EDOM);
        }
        QTRY_COMPARE(calls, 1);
        QTest::qWait(100);
        QCOMPARE(calls, 1);
    }

    void theEarlierHandlersComeBack()
    {
        std::signal(SIGTERM, EarlierHandler);
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGINT, SIG_DFL);
        {
            EndSignals caught([] {});
            QVERIFY(caught.caught());
            QVERIFY(HandlerOf(SIGTERM) != EarlierHandler);
            // One at a time: a second one leaves the first in place.
            EndSignals second([] {});
            QVERIFY(!second.caught());
            QVERIFY(!second.error().empty());
        }
        QVERIFY(HandlerOf(SIGTERM) == &EarlierHandler);
        QVERIFY(HandlerOf(SIGHUP) == SIG_IGN);
        QVERIFY(HandlerOf(SIGINT) == SIG_DFL);
        gEarlierCalls = 0;
        std::raise(SIGTERM);
        QCOMPARE(int(gEarlierCalls), 1);
        // And the signals can be caught again.
        int calls = 0;
        EndSignals again([&] { ++calls; });
        QVERIFY(again.caught());
        std::raise(SIGHUP);
        QTRY_COMPARE(calls, 1);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(EndSignalsTest)
#include "end_signals_test.moc"
