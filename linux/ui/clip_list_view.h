// The clip list LB: a virtual list that stores only its row count and paints
// each visible row on demand. Its selected row is the play position. Every
// row has the same height, so where a row is, which row is under a point
// and how far the list scrolls are worked out from the row number alone:
// the view keeps nothing per row, and a change of the count costs the same
// at ten rows as at millions.
#pragma once

#include "settings/shortcut.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Only the count; the texts come from the row source when asked.
class ClipListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setEntrySource(std::function<std::string_view(int)> entry) { FEntry = std::move(entry); }
    // Rows come and go at the end; the rows that stay are reported changed,
    // since which entries moved is not known here.
    void setCount(int count);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The bare entry, for anything that asks for a row's text (accessibility).
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int FCount = 0;
    std::function<std::string_view(int)> FEntry;
};

class ClipRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setRowText(std::function<std::string(int)> rowText) { FRowText = std::move(rowText); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<std::string(int)> FRowText;
};

class ClipListView : public QListView {
public:
    static constexpr int kRowHeight = 18;

    explicit ClipListView(QWidget* parent = nullptr);

    // rowText: the text painted on a row; entry: the row's bare entry.
    void setRowSource(std::function<std::string(int)> rowText, std::function<std::string_view(int)> entry);
    // Every key press in the list, as virtual-key code and shift state.
    void setKeyDownHandler(std::function<void(std::uint16_t, morunata::TShiftState)> handler)
    {
        FKeyDown = std::move(handler);
    }
    // The type-ahead text became empty.
    void setSearchClearedHandler(std::function<void()> handler) { FSearchCleared = std::move(handler); }

    void setRowCount(int count); // no row selected afterwards
    int rowCount() const { return FModel.rowCount(); }
    int itemIndex() const; // -1 when none
    void setItemIndex(int index); // out of range selects none

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    // The list has no search: typed text goes to the type-ahead only.
    void keyboardSearch(const QString&) override { }

    // The type-ahead text, dropped when 500 ms pass between key presses.
    static constexpr int kSearchIntervalMs = 500;
    const QString& searchText() const { return FSearch; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

    // The scroll bar counts rows: its value is the top row.
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    // Whether the key belonged to the type-ahead search.
    bool typeAhead(QKeyEvent* event);
    int topRow() const;
    // The row under a point of the viewport, or -1.
    int rowAt(const QPoint& point) const;

    ClipListModel FModel;
    ClipRowDelegate FDelegate;
    std::function<void(std::uint16_t, morunata::TShiftState)> FKeyDown;
    std::function<void()> FSearchCleared;
    QString FSearch;
    QElapsedTimer FSinceLastKey;
};

// The shift state of a key event as the system counts it.
morunata::TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);
// The virtual-key code of a key event, 0 when it has none.
std::uint16_t VirtualKeyOf(const QKeyEvent& event);
