#include "ui/clip_list_view.h"

#include "common/virtual_keys.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace {
const QColor kRowBackground(240, 240, 240);
const QColor kSelectedBackground(204, 204, 255);
constexpr int kTextLeft = 5;
constexpr long long kRow = ClipListView::kRowHeight;

int ClampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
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
    count = std::max(count, 0);
    const int kept = std::min(count, FCount);
    if (count > FCount) {
        beginInsertRows(QModelIndex(), FCount, count - 1);
        FCount = count;
        endInsertRows();
    } else if (count < FCount) {
        beginRemoveRows(QModelIndex(), count, FCount - 1);
        FCount = count;
        endRemoveRows();
    }
    if (kept > 0)
        emit dataChanged(index(0), index(kept - 1));
}

int ClipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FCount;
}

QVariant ClipListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FCount || !FEntry)
        return {};
    const std::string_view entry = FEntry(index.row());
    return QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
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

void ClipListView::setRowSource(std::function<std::string(int)> rowText, std::function<std::string_view(int)> entry)
{
    FDelegate.setRowText(std::move(rowText));
    FModel.setEntrySource(std::move(entry));
}

void ClipListView::setRowCount(int count)
{
    // Dropped first, so that no removed row hands the current row on.
    selectionModel()->clear();
    FModel.setCount(count);
    // The layout the change asked for runs now, not once more after the
    // next paint.
    scheduleDelayedItemsLayout();
    executeDelayedItemsLayout();
}

// Asked at every read of the clipboard: the selection's ranges are looked at
// as they are, with no list of its rows built.
int ClipListView::itemIndex() const
{
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.isValid())
            return range.top();
    }
    return -1;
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

int ClipListView::topRow() const
{
    return verticalScrollBar()->value();
}

int ClipListView::verticalOffset() const
{
    return ClampToInt(topRow() * kRow);
}

int ClipListView::rowAt(const QPoint& point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0)
        return -1;
    const long long row = topRow() + point.y() / kRow;
    return row < FModel.rowCount() ? static_cast<int>(row) : -1;
}

QRect ClipListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != &FModel || index.row() >= FModel.rowCount())
        return QRect();
    return QRect(
        0, ClampToInt((index.row() - static_cast<long long>(topRow())) * kRow), viewport()->width(), kRowHeight);
}

QModelIndex ClipListView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point);
    return row < 0 ? QModelIndex() : FModel.index(row);
}

void ClipListView::doItemsLayout()
{
    // Nothing to lay out: only the scroll range follows the count.
    QAbstractItemView::doItemsLayout();
}

void ClipListView::updateGeometries()
{
    // As a list scrolled by rows has it: the bar's page is the rows that fit
    // whole, and the last row can be brought to the bottom edge.
    QScrollBar* bar = verticalScrollBar();
    const long long rows = FModel.rowCount();
    const int height = viewport()->height();
    if (geometry().isEmpty() || rows <= 0 || rows * kRow <= height) {
        bar->setRange(0, 0);
        bar->setPageStep(ClampToInt(rows + 1));
    } else {
        const int page = static_cast<int>(height / kRow);
        bar->setSingleStep(1);
        bar->setPageStep(page);
        bar->setRange(0, ClampToInt(rows - page));
    }
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void ClipListView::scrollContentsBy(int dx, int dy)
{
    const int pixels = ClampToInt(dy * kRow);
    scrollDirtyRegion(dx, pixels);
    viewport()->scroll(dx, pixels);
}

void ClipListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible) {
        if (area.contains(rect)) {
            viewport()->update(rect);
            return;
        }
        hint = rect.top() < area.top() ? PositionAtTop : PositionAtBottom;
    }
    // The rows that fit whole, this row the last of them.
    const int row = index.row();
    const int fit = std::min(row + 1, std::max(static_cast<int>(area.height() / kRow), 1));
    int top = topRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - fit + 1;
        break;
    case PositionAtCenter:
        top = row - fit / 2;
        break;
    case EnsureVisible:
        break;
    }
    verticalScrollBar()->setValue(top);
}

// The keys move as in any list of rows: Up and Down by a row, a page by the
// rows that fit whole less one (a row when not even one fits), Left and
// Right not at all.
QModelIndex ClipListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = FModel.rowCount();
    const QModelIndex current = currentIndex();
    if (rows <= 0)
        return QModelIndex();
    if (!current.isValid())
        return FModel.index(0);
    const int row = current.row();
    const int height = viewport()->height();
    const int page = height > kRowHeight ? height / kRowHeight - 1 : 1;
    switch (action) {
    case MoveHome:
        return FModel.index(0);
    case MoveEnd:
        return FModel.index(rows - 1);
    case MoveUp:
    case MovePrevious:
        return FModel.index(std::max(row - 1, 0));
    case MoveDown:
    case MoveNext:
        return FModel.index(std::min(row + 1, rows - 1));
    case MovePageUp:
        return FModel.index(std::max(row - page, 0));
    case MovePageDown:
        return FModel.index(static_cast<int>(std::min<long long>(static_cast<long long>(row) + page, rows - 1L)));
    case MoveLeft:
    case MoveRight:
        break;
    }
    return current;
}

void ClipListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    // The rows under the rectangle's two corners and those between.
    const int first = rowAt(rect.topLeft());
    const int last = rowAt(rect.bottomRight());
    QItemSelection selection;
    if (first >= 0 && last >= 0)
        selection.select(FModel.index(std::min(first, last)), FModel.index(std::max(first, last)));
    selectionModel()->select(selection, command);
}

QRegion ClipListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.model() != &FModel)
            continue;
        const QRect rect(
            visualRect(FModel.index(range.top())).topLeft(), visualRect(FModel.index(range.bottom())).bottomRight());
        if (area.intersects(rect))
            region += rect & area;
    }
    return region;
}

// Both skip the list view's own layout of every row.
void ClipListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
}

void ClipListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

// Only the rows the paint event asks for are drawn; the states are those a
// list view gives its delegate.
void ClipListView::paintEvent(QPaintEvent* event)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    const int first = topRow() + std::max(area.top(), 0) / kRowHeight;
    const int last
        = ClampToInt(std::min<long long>(topRow() + std::max(area.bottom(), 0) / kRow, FModel.rowCount() - 1L));
    QPainter painter(viewport());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = FModel.index(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (state.testFlag(QStyle::State_Enabled)) {
            const bool enabled = FModel.flags(index).testFlag(Qt::ItemIsEnabled);
            option.state.setFlag(QStyle::State_Enabled, enabled);
            option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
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
