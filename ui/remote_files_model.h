#pragma once
// The host's folder as a table: the rows of the last listing (or the drive
// list), sorted by the clicked column, with icons from the desktop's theme.
// Names are shown as plain text whatever they contain; only the name of a
// file or folder can be edited (a rename on the host).

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>

#include <functional>
#include <string>
#include <vector>

#include "transfer/remote_listing.h"

namespace orvane {

// The mime type of remote entries dragged out of the explorer (their download entries).
inline constexpr const char* kRemoteEntriesMime = "application/x-orvane-remote-entries";

class TRemoteFilesModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TRemoteFilesModel(QObject* parent = nullptr);

    // Replaces the rows with a parsed listing, sorted as the view is.
    void SetListing(TRemoteListing listing, TCKindDevice kind);
    const std::string& Folder() const { return _folder; }
    bool DriveList() const { return _driveList; }
    uint64_t DirectorySize() const { return _directorySize; }
    TCKindDevice Kind() const { return _kind; }
    const std::vector<TRemoteItem>& Items() const { return _items; }
    const TRemoteItem* Item(int row) const;

    // The rows of entries the host deleted in the shown folder go; how many went.
    std::size_t Remove(const std::vector<std::string>& entries);
    // A row the host created (folder) or received (file), kept in sort order.
    void Add(TRemoteItem item);
    // A renamed row takes its new caption and path.
    void Rename(int row, const std::string& caption, const std::string& path);

    int SortColumn() const { return _sortColumn; }
    bool Descending() const { return _descending; }

    // A rename typed in the view: the old and new full paths. The row changes
    // only when the handler accepts it.
    std::function<bool(const std::string& oldPath, const std::string& newPath)> OnRename;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

  private:
    QIcon IconFor(const TRemoteItem& item) const;
    void Resort();

    std::vector<TRemoteItem> _items;
    std::string _folder;
    bool _driveList = false;
    uint64_t _directorySize = 0;
    TCKindDevice _kind = PC;
    int _sortColumn = lcName;
    bool _descending = false;
    mutable QHash<QString, QIcon> _icons;
};

}  // namespace orvane
