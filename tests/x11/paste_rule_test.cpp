// The rules that tell a paste from a read nobody caused, and a compositor's
// retake of the clipboard from a copy, case by case.
#include "clip/paste_rule.h"
#include "x11/owner_retakes.h"

#include <QTest>

using namespace morunata;

// Qt stores test data by meta-type, so both types must be declared before addColumn and QFETCH use
// them. The macro specialises a Qt template, which is why it stands outside the namespace and
// spells the names in full.
Q_DECLARE_METATYPE(morunata::Verdict)
Q_DECLARE_METATYPE(morunata::ReadFacts)

namespace {
// Far enough from 0 for a request to fall just before it; 0 itself has meanings of its own,
// CurrentTime as a request time and "not known" as an offer time.
constexpr std::uint32_t kOffer = 100000;

// The default of 300 ms is late enough that the blind rows judge it a paste, while 3 ms is too
// soon. The kind of reader keeps its default.
ReadFacts Read(std::uint32_t requestTime, bool pressed, std::int64_t ms = 300)
{
    ReadFacts f;
    f.requestTime = requestTime;
    f.offerTime = kOffer;
    f.inputKnown = true;
    f.pressedSinceOffer = pressed;
    f.msSinceOffer = ms;
    return f;
}

// Works on a copy, as the next two helpers do, so calls nest around Read() and a row names just
// the facts that differ.
ReadFacts With(ReadFacts f, ReaderKind kind, bool relayReadThisOffer = false)
{
    f.kind = kind;
    f.relayReadThisOffer = relayReadThisOffer;
    return f;
}

ReadFacts Known(ReadFacts f)
{
    f.readsOnItsOwn = true;
    return f;
}

ReadFacts Blind(ReadFacts f)
{
    f.inputKnown = false;
    return f;
}

// A Wayland read: the readOfOffer-th of its offer, ms after it, while an
// offer gets idleReads reads when nobody pastes (-1: not known yet).
ReadFacts Unnamed(int readOfOffer, int idleReads, std::int64_t ms)
{
    ReadFacts f;
    f.kind = ReaderKind::Unnamed;
    f.readOfOffer = readOfOffer;
    f.idleReads = idleReads;
    f.msSinceOffer = ms;
    return f;
}
} // namespace

class PasteRuleTest : public QObject {
    Q_OBJECT

private slots:
    void judgesEachRead_data();
    void judgesEachRead();
    void learnedReaderIsForgottenForAnotherProcess();
    void hidesOnlyTheRetakeOfTheCompositor();
};

// Qt Test finds this by its _data suffix and runs judgesEachRead() once for each row. Column names
// must match the QFETCH names, and values follow the order of the columns.
void PasteRuleTest::judgesEachRead_data()
{
    QTest::addColumn<ReadFacts>("facts");
    QTest::addColumn<Verdict>("verdict");
    // Other X clients.
    QTest::newRow("key, then a read with the key's time") << Read(kOffer + 500, true) << Verdict::Paste;
    QTest::newRow("key, then CurrentTime (xclip -o typed)") << Read(0, true) << Verdict::Paste;
    QTest::newRow("CurrentTime, nothing pressed") << Read(0, false) << Verdict::NoUserInput;
    // The boundary: a time equal to the offer's is refused even after a key, while kOffer + 500
    // passes.
    QTest::newRow("the owner change's own time, after a key") << Read(kOffer, true) << Verdict::TimeBeforeOffer;
    QTest::newRow("time before the offer") << Read(kOffer - 1, true) << Verdict::TimeBeforeOffer;
    // Server time is 32 bits wide and wraps. From 0xfffffff0 to 5 is 16 + 5 = 21 ms forward, so
    // the read comes after the offer although its number is smaller.
    QTest::newRow("server time wrapped past the offer") << [] {
        ReadFacts f = Read(5, true);
        f.offerTime = 0xfffffff0u;
        return f;
    }() << Verdict::Paste;
    QTest::newRow("offer time not known yet") << [] {
        ReadFacts f = Read(50, true);
        f.offerTime = 0;
        return f;
    }() << Verdict::Paste;
    QTest::newRow("a reader known to read on its own, after a key") << Known(Read(0, true)) << Verdict::KnownSelfReader;
    QTest::newRow("no sight of input, at once") << Blind(Read(0, false, 3)) << Verdict::TooSoon;
    QTest::newRow("no sight of input, later") << Blind(Read(0, false, 300)) << Verdict::Paste;
    QTest::newRow("clipboard manager, after a key") << With(Read(0, true), ReaderKind::Manager) << Verdict::ManagerRead;
    // The compositor's window manager: no input seen, the offer's time.
    QTest::newRow("compositor, first read right after the offer")
        << With(Read(kOffer, false, 20), ReaderKind::Relay) << Verdict::RelayOwnRead;
    // Differs from the row above in its age alone: 20 ms is the relay's own read, 10000 ms a
    // paste. The offer's own time, which is refused for other X clients, does not count against a
    // relay.
    QTest::newRow("compositor, first read later: a relayed paste")
        << With(Read(kOffer, false, 10000), ReaderKind::Relay) << Verdict::Paste;
    QTest::newRow("compositor, a second read right after the offer")
        << With(Read(0, false, 50), ReaderKind::Relay, true) << Verdict::Paste;
    // Wayland readers, which name themselves nowhere.
    QTest::newRow("unnamed, none learned yet, at once") << Unnamed(1, -1, 3) << Verdict::EveryOfferRead;
    QTest::newRow("unnamed, none learned yet, later") << Unnamed(1, -1, 400) << Verdict::Paste;
    QTest::newRow("unnamed, the read every offer gets") << Unnamed(1, 1, 2) << Verdict::EveryOfferRead;
    // Once idleReads is known the count decides, not the age: read 1 of 1 is no paste even at 900
    // ms, and read 2 is one at 37 ms. With -1 the age decides.
    QTest::newRow("unnamed, a late read every offer gets") << Unnamed(1, 1, 900) << Verdict::EveryOfferRead;
    QTest::newRow("unnamed, one read beyond, however soon") << Unnamed(2, 1, 37) << Verdict::Paste;
    QTest::newRow("unnamed, nobody reads every offer: the first read") << Unnamed(1, 0, 3) << Verdict::Paste;
}

void PasteRuleTest::judgesEachRead()
{
    QFETCH(ReadFacts, facts);
    QFETCH(Verdict, verdict);
    // Comparing names makes a failed row show the verdicts as words.
    QCOMPARE(VerdictName(JudgeRead(facts)), VerdictName(verdict));
}

void PasteRuleTest::learnedReaderIsForgottenForAnotherProcess()
{
    SelfReaders readers;
    readers.Learn(0x400000, 1234);
    readers.Learn(0x600000, 0); // a process not known: nothing learned
    QVERIFY(readers.Knows(0x400000, 1234));
    QVERIFY(!readers.Has(0x600000));
    // The X server gave the base to a new client.
    QVERIFY(!readers.Knows(0x400000, 999));
    // The lookup with process 999 must itself have dropped the entry, since nothing else touched
    // this base after process 1234 was found. The order of these checks therefore matters.
    QVERIFY(!readers.Has(0x400000));
}

void PasteRuleTest::hidesOnlyTheRetakeOfTheCompositor()
{
    // One step of a case: the first three fields go to Hide(), and hidden is the answer expected.
    // Owner 0 means the selection was cleared.
    struct Change {
        std::uint32_t owner, time;
        bool relayOwned, hidden;
    };
    const std::uint32_t kwin = 0x200009, app = 0x1200001;
    const struct {
        const char* name;
        std::vector<Change> changes;
    } cases[] = {
        { "activation: clear and retake at once",
            { { kwin, 10, false, false }, { 0, 900, true, true }, { kwin, 900, false, true } } },
        { "a new copy by the compositor, no clear", { { kwin, 10, false, false }, { kwin, 900, false, false } } },
        { "retake too late",
            { { kwin, 10, false, false }, { 0, 900, true, true }, { kwin, 900 + kRetakeMs + 1, false, false } } },
        { "another owner after the clear",
            { { kwin, 10, false, false }, { 0, 900, true, true }, { app, 900, false, false } } },
        { "a program's clear and copy",
            { { app, 10, false, false }, { 0, 900, false, false }, { app, 900, false, false } } },
    };
    for (const auto& c : cases) {
        // Hide() judges a change by those before it, so each case starts with a fresh object and
        // feeds its changes in order.
        OwnerRetakes retakes;
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const Change& change = c.changes[i];
            QVERIFY2(retakes.Hide(change.owner, change.time, change.relayOwned) == change.hidden,
                qPrintable(QString("%1, change %2").arg(c.name).arg(i)));
        }
    }
}

QTEST_APPLESS_MAIN(PasteRuleTest)
#include "paste_rule_test.moc"
