#pragma once
// The transfer window's queue list: a table over the queue model, one row per
// queued file, with a progress bar drawn in the Progress column while a file
// moves. The view only draws; the rows and their states are the model's.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "transfer/transfer_queue.h"

namespace orvane {

class TTransferQueueModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { colFile, colSize, colOperation, colHost, colDestination, colProgress, colCount };
    // Role of the progress cell: the percentage (0..100) when a bar is drawn, else -1.
    static constexpr int kPercentRole = Qt::UserRole + 1;

    TTransferQueueModel(TTransferQueue& queue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    TTransferQueue& _queue;
};

class TProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class TTransferQueueView : public QTreeView {
    Q_OBJECT
  public:
    TTransferQueueView(TTransferQueue& queue, QWidget* parent = nullptr);
    // The view positions of the selected rows.
    std::vector<int> SelectedRows() const;
    // Delete pressed: the owner asks, then cancels the selected rows.
    std::function<void()> OnCancelRequested;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    TTransferQueueModel* _model;
};

}  // namespace orvane
