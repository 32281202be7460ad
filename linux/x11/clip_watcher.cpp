#include "x11/clip_watcher.h"

#include "common/report_later.h"
#include "x11/paste_server.h"
#include "x11/xcb_connection.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcRecord, "morunata.clipboard.record", QtWarningMsg)

namespace morunata {

namespace {

const char* const kCannotOpen = "クリップボードを開くことができません";
// The mark that password managers put next to a secret they copy.
const char* const kPasswordHint = "x-kde-passwordManagerHint";

std::string TooBigMessage(std::size_t maxBytes)
{
    return std::to_string(maxBytes >> 20) + " MiB を超えるクリップボードのテキストは記録しません";
}

bool Contains(const std::vector<std::uint32_t>& atoms, std::uint32_t atom)
{
    return atom && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Whether a window was made by this program's Qt connection, which is the
// one that owns the clipboard for the paste server: an X client's windows
// carry its resource id base.
bool OwnWindow(std::uint32_t window)
{
    xcb_connection_t* qt = QtXcbConnection();
    if (!qt || !window)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(qt);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// An X client's windows carry the base of its resource ids.
std::uint32_t ClientBase(std::uint32_t window)
{
    xcb_connection_t* qt = QtXcbConnection();
    return qt ? window & ~xcb_get_setup(qt)->resource_id_mask : window;
}

std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ClipSnapshot OwnSnapshot()
{
    ClipSnapshot snapshot;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->ownsClipboard() ? clipboard->mimeData() : nullptr;
    if (!data)
        return snapshot;
    // In-process reads of our own offer are never pastes.
    snapshot.ownOffer = QtPasteServer::IsOffer(data);
    snapshot.hasText = data->hasText();
    snapshot.text = data->text().toStdString();
    snapshot.excluded = data->data(kPasswordHint).trimmed() == "secret";
    return snapshot;
}

void ReadProblems::Failed(const std::string& message)
{
    if (FTold.insert(message).second && FShow)
        FShow(message);
}

QtClipWatcher::QtClipWatcher(SnapshotProc onSnapshot, ReadProblems& problems, ClipReadOptions options)
    : FOnSnapshot(std::move(onSnapshot))
    , FProblems(problems)
    , FOptions(options)
    , FReader([this](const std::vector<SelectionReader::OwnerChange>& changes) { OwnersChanged(changes); },
          options.maxBytes, options.timeoutMs)
{
    // The window manager's selection: XWayland has one screen.
    std::vector<std::uint32_t> atoms = FReader.Atoms(
        { "TARGETS", "ATOM", kPasswordHint, "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "WM_S0" });
    FTargetsAtom = atoms[0];
    FAtomAtom = atoms[1];
    FMarkAtom = atoms[2];
    std::uint32_t utf8 = atoms[3];
    std::uint32_t charsetUtf8 = atoms[4];
    std::uint32_t latin1 = atoms[5];
    std::uint32_t text = atoms[6];
    FWmSelection = atoms[7];
    FTextAtoms = { utf8, charsetUtf8, latin1, text };
    FUtf8Types = { utf8, charsetUtf8 };
    // An owner asked for TEXT may answer STRING, or name the type TEXT.
    FLatin1Types = { latin1, text };
}

QtClipWatcher::~QtClipWatcher() = default;

bool QtClipWatcher::Lists(std::uint32_t target) const
{
    return Contains(FTargets, target);
}

bool QtClipWatcher::Retake(const SelectionReader::OwnerChange& change)
{
    // Asked only when the clipboard is given up, which is rare.
    const bool relayOwned = change.owner == 0 && FRetakes.Owner()
        && FReader.SameClient(FReader.SelectionOwner(FWmSelection), FRetakes.Owner());
    if (!FRetakes.Hide(change.owner, change.time, relayOwned)) {
        FGivenUpMidRead = false;
        return false;
    }
    if (change.owner == 0) {
        FGivenUpMidRead = change.interrupted;
        return true;
    }
    const bool readAgain = FGivenUpMidRead;
    FGivenUpMidRead = false;
    return !readAgain;
}

void QtClipWatcher::OwnersChanged(const std::vector<SelectionReader::OwnerChange>& all)
{
    // A compositor's window manager (KWin) gives the clipboard up and takes
    // it back, with the same content, whenever an X window is activated.
    std::vector<SelectionReader::OwnerChange> changes;
    for (const SelectionReader::OwnerChange& change : all)
        if (!Retake(change))
            changes.push_back(change);
    if (changes.empty())
        return;
    FTargets.clear();
    FSnapshot = {};
    FSnapshot.atMs = SteadyMs();
    // Of changes that came together only the latest owner can still answer;
    // a read it replaced mid-way ends quietly, and its copy is read instead.
    const SelectionReader::OwnerChange& change = changes.back();
    if (change.owner == 0) {
        // The owner went away before it answered, and none came after it.
        auto cut = std::find_if(changes.begin(), changes.end(), [](const auto& c) { return c.interrupted; });
        if (cut != changes.end() && cut->owner == 0)
            FProblems.Failed(kCannotOpen);
        FSnapshot.emptied = true;
        Deliver();
        return;
    }
    FSnapshot.owner = ClientBase(change.owner);
    FTime = change.time;
    if (OwnWindow(change.owner)) {
        // Lost again already: the newer owner's own change follows.
        if (!QGuiApplication::clipboard()->ownsClipboard())
            return;
        const ClipSnapshot seen = FSnapshot;
        FSnapshot = OwnSnapshot();
        FSnapshot.owner = seen.owner;
        FSnapshot.atMs = seen.atMs;
        Deliver();
        return;
    }
    FReader.Read(FTargetsAtom, FTime, [this](SelectionReader::Result r) { TargetsRead(std::move(r)); });
}

bool QtClipWatcher::Failed(SelectionReader::Outcome outcome)
{
    if (outcome == SelectionReader::Outcome::Failed) {
        FProblems.Failed(kCannotOpen);
        return true;
    }
    if (outcome == SelectionReader::Outcome::TooBig) {
        FProblems.Failed(TooBigMessage(FOptions.maxBytes));
        return true;
    }
    return false;
}

void QtClipWatcher::TargetsRead(SelectionReader::Result r)
{
    if (Failed(r.outcome))
        return;
    if (r.outcome == SelectionReader::Outcome::Data && r.format == 32
        && (r.type == FAtomAtom || r.type == FTargetsAtom)) {
        FTargets.resize(r.bytes.size() / 4);
        if (!FTargets.empty())
            std::memcpy(FTargets.data(), r.bytes.data(), FTargets.size() * 4);
    } else {
        qCDebug(lcRecord, "no usable TARGETS (type %u, format %u)", r.type, r.format);
    }
    if (Lists(FMarkAtom)) {
        FReader.Read(FMarkAtom, FTime, [this](SelectionReader::Result m) { MarkRead(std::move(m)); });
        return;
    }
    ReadText();
}

void QtClipWatcher::MarkRead(SelectionReader::Result r)
{
    if (Failed(r.outcome))
        return;
    // A mark that cannot be read keeps the data out too: better one copy
    // missed than a password in the history file. The text of a secret is
    // never fetched.
    FSnapshot.excluded
        = r.outcome != SelectionReader::Outcome::Data || QByteArray::fromStdString(r.bytes).trimmed() == "secret";
    if (FSnapshot.excluded) {
        FProblems.Succeeded();
        Deliver();
        return;
    }
    ReadText();
}

void QtClipWatcher::ReadText()
{
    for (std::uint32_t target : FTextAtoms) {
        if (Lists(target)) {
            FReader.Read(target, FTime, [this](SelectionReader::Result t) { TextRead(std::move(t)); });
            return;
        }
    }
    FProblems.Succeeded();
    Deliver(); // no text: an image, or nothing
}

void QtClipWatcher::TextRead(SelectionReader::Result r)
{
    if (Failed(r.outcome))
        return;
    FProblems.Succeeded();
    // An owner that lists text but refuses it, or answers with something
    // that is no text, gives nothing to record.
    bool text = r.outcome == SelectionReader::Outcome::Data && r.format == 8;
    if (text && Contains(FUtf8Types, r.type)) {
        FSnapshot.text = std::move(r.bytes);
    } else if (text && Contains(FLatin1Types, r.type)) {
        FSnapshot.text = Latin1ToUtf8(r.bytes);
    } else {
        qCDebug(lcRecord, "the owner gave no text (outcome %d, type %u, format %u)", static_cast<int>(r.outcome),
            r.type, r.format);
        text = false;
    }
    FSnapshot.hasText = text;
    // Some owners end the text with a NUL, which is no part of it.
    if (!FSnapshot.text.empty() && FSnapshot.text.back() == '\0')
        FSnapshot.text.pop_back();
    Deliver();
}

void QtClipWatcher::Deliver()
{
    ClipSnapshot snapshot = std::move(FSnapshot);
    FSnapshot = {};
    try {
        if (FOnSnapshot)
            FOnSnapshot(snapshot);
    } catch (...) {
        ReportLater(std::current_exception());
    }
}

} // namespace morunata
