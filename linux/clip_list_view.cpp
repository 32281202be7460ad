#include "clip_list_view.h"

#include "virtual_keys.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
const QColor kRowBackground(240, 240, 240);
const QColor kSelectedBackground(204, 204, 255);
constexpr int kTextLeft = 5;
} // namespace

morunata::TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers)
{
    morunata::TShiftState shift = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        shift |= morunata::ssShift;
    if (modifiers.testFlag(Qt::AltModifier))
        shift |= morunata::ssAlt;
    if (modifiers.testFlag(Qt::ControlModifier))
        shift |= morunata::ssCtrl;
    return shift;
}

std::uint16_t VirtualKeyOf(const QKeyEvent& event)
{
    const VirtualKey* key = FindVirtualKeyByQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
    return key ? key->vk : 0;
}

void ClipListModel::setCount(int count)
{
    beginResetModel();
    FCount = count < 0 ? 0 : count;
    endResetModel();
}

int ClipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FCount;
}

QVariant ClipListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FCount || !FEntry)
        return {};
    return QString::fromUtf8(FEntry(index.row()));
}

// Each row is composed directly in the view's paint: Qt already paints into
// a back buffer and shows the finished widget in one piece, so a row never
// shows half-painted and no row bitmap of our own is needed.
void ClipRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect& r = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    painter->setClipRect(r);
    painter->fillRect(r, selected ? kSelectedBackground : kRowBackground);
    if (FRowText) {
        // fromUtf8 replaces bytes that are not UTF-8, so any entry draws;
        // the byte count in the text stays the entry's real one. A single
        // drawText at a point draws line breaks on the same row.
        const QString text = QString::fromUtf8(FRowText(index.row()));
        const QFontMetrics& metrics = option.fontMetrics;
        const int y = (r.height() - metrics.height()) / 2;
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(QPoint(r.left() + kTextLeft, r.top() + y + metrics.ascent()), text);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        // The dotted focus frame of a classic list box.
        painter->setPen(QPen(option.palette.color(QPalette::WindowText), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize ClipRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), ClipListView::kRowHeight);
}

ClipListView::ClipListView(QWidget* parent)
    : QListView(parent)
    , FModel(this)
    , FDelegate(this)
{
    setObjectName(QStringLiteral("LB"));
    setModel(&FModel);
    setItemDelegate(&FDelegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setMinimumHeight(20);
}

void ClipListView::setRowSource(std::function<std::string(int)> rowText, std::function<const std::string&(int)> entry)
{
    FDelegate.setRowText(std::move(rowText));
    FModel.setEntrySource(std::move(entry));
}

void ClipListView::setRowCount(int count)
{
    FModel.setCount(count);
}

int ClipListView::itemIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ClipListView::setItemIndex(int index)
{
    if (index < 0 || index >= FModel.rowCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex row = FModel.index(index);
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(row);
}

// The selection can move but the user cannot remove it: Ctrl+click does not
// toggle the selected row off, and a click below the rows changes nothing.
QItemSelectionModel::SelectionFlags ClipListView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (flags.testFlag(QItemSelectionModel::Deselect) || flags.testFlag(QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
}

void ClipListView::keyPressEvent(QKeyEvent* event)
{
    if (FKeyDown)
        FKeyDown(VirtualKeyOf(*event), ShiftStateOf(event->modifiers()));
    if (typeAhead(event)) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// With MORUNATA_TRACE set, the list reports on stderr when a paint of it has
// reached the window (Qt flushes the back buffer before the event loop turns
// again), on the monotonic clock, for the start and Delete benchmarks.
void ClipListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    static const bool traced = std::getenv("MORUNATA_TRACE") != nullptr;
    if (!traced || FPaintTracePending)
        return;
    FPaintTracePending = true;
    QTimer::singleShot(0, this, [this] {
        FPaintTracePending = false;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "painted %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    });
}

bool ClipListView::typeAhead(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::NoModifier)
        return false;
    const bool backspace = event->key() == Qt::Key_Backspace;
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (!backspace && !printable)
        return false;
    if (!FSinceLastKey.isValid() || FSinceLastKey.elapsed() >= kSearchIntervalMs)
        FSearch.clear();
    FSinceLastKey.start();
    if (printable) {
        // No search is set up for this list: a search finds nothing and the
        // selection stays where it is.
        FSearch += text;
        return true;
    }
    if (!FSearch.isEmpty())
        FSearch.chop(1);
    if (FSearch.isEmpty() && FSearchCleared)
        FSearchCleared();
    return true;
}
