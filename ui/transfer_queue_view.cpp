/*
 * Presents a TTransferQueue as a six-column table. The model forwards the queue's insert, move,
 * change and reset callbacks as Qt's begin/end notifications, so the view updates only the rows
 * touched. Its data() serves text and a percent role. The delegate turns that percent into a drawn
 * progress bar in the Progress column. The view sets up row-wise selection, column widths and the
 * Delete key, which it hands to its owner's callback.
 */
#include "ui/transfer_queue_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include "app/lang.h"
#include "transfer/remote_listing.h"
#include "transfer/transfer_format.h"

namespace orvane {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

// The queue must call each About/Begin callback before the matching done callback, since Qt
// requires every begin to be closed by its end.
TTransferQueueModel::TTransferQueueModel(TTransferQueue& queue, QObject* parent)
    : QAbstractTableModel(parent), _queue(queue) {
    // The queue tells what changed; the view follows with the least work.
    _queue.OnRowsAboutToBeInserted = [this](int first, int last) {
        beginInsertRows({}, first, last);
    };
    _queue.OnRowsInserted = [this](int, int) { endInsertRows(); };
    _queue.OnRowAboutToBeMoved = [this](int from, int to) {
        // Qt counts the destination before the move.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    };
    _queue.OnRowMoved = [this](int, int) { endMoveRows(); };
    _queue.OnRowChanged = [this](int row) {
        // The whole row is repainted, from the first column to the last.
        emit dataChanged(index(row, 0), index(row, colCount - 1));
    };
    _queue.OnAboutToReset = [this] { beginResetModel(); };
    _queue.OnReset = [this] { endResetModel(); };
}

int TTransferQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _queue.RowCount();
}

int TTransferQueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TTransferQueueModel::data(const QModelIndex& index, int role) const {
    // A stale index past the queue's end yields an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= _queue.RowCount())
        return {};
    const TQueueRow& row = _queue.Row(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case colFile:
                return Q(row.fileName);
            case colSize:
                // A negative size is shown as 0 before the unsigned formatting.
                return Q(FormatListSize(static_cast<uint64_t>(std::max<int64_t>(row.size, 0))));
            case colOperation:
                return Q(row.operationText);
            case colHost:
                return Q(row.host);
            case colDestination:
                return Q(row.destination);
            case colProgress:
                // While a bar is drawn the cell text is the bar's label; otherwise it is the row's
                // status text.
                return Q(row.ShowsProgressBar() ? row.ProgressLabel() : row.statusText);
        }
    }
    if (role == kPercentRole && index.column() == colProgress)
        return row.ShowsProgressBar() ? row.percent : -1;
    return {};
}

QVariant TTransferQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles follow the Column enum order and are translated on every call; a section outside
    // 0..colCount-1 gets no title.
    static const char* const kTitles[colCount] = {"File", "Size",        "Operation",
                                                  "Host", "Destination", "Progress"};
    return section >= 0 && section < colCount ? Q(LF_TradStr(kTitles[section])) : QVariant();
}

void TProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int percent = index.data(TTransferQueueModel::kPercentRole).toInt();
    // Cells outside the Progress column, or with percent -1, are drawn the standard way.
    if (index.column() != TTransferQueueModel::colProgress || percent < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(3, 3, -3, -3);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percent;
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state = option.state | QStyle::State_Horizontal;
    // The widget's own style is used when known, so the bar matches the view's style sheet.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}

TTransferQueueView::TTransferQueueView(TTransferQueue& queue, QWidget* parent)
    : QTreeView(parent), _model(new TTransferQueueModel(queue, this)) {
    setObjectName("listFile");
    setModel(_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TProgressDelegate(this));
    // Paths keep their start and their file name when the column is narrow.
    setTextElideMode(Qt::ElideMiddle);
    // Pixel widths in Column enum order; the array needs colCount entries.
    const int widths[] = {271, 108, 108, 108, 271, 219};
    for (int c = 0; c < TTransferQueueModel::colCount; ++c)
        header()->resizeSection(c, widths[c]);
}

std::vector<int> TTransferQueueView::SelectedRows() const {
    std::vector<int> rows;
    // With whole-row selection each selected row appears once. The order is the selection model's,
    // not sorted.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    return rows;
}

void TTransferQueueView::keyPressEvent(QKeyEvent* event) {
    // Delete never reaches QTreeView. With no callback set, the key is simply swallowed.
    if (event->key() == Qt::Key_Delete) {
        if (OnCancelRequested)
            OnCancelRequested();
        return;
    }
    QTreeView::keyPressEvent(event);
}

}  // namespace orvane
