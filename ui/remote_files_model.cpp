/*
 * Holds the host's listing as TRemoteItem rows and presents them to a view as five columns.
 * SetListing replaces everything and sorts with SortItems; Add inserts at the position
 * CompareFiles gives, so no resort is needed, and Remove and Rename apply changes made on the
 * host. An edit of the name column is checked in setData and handed to OnRename before the row
 * changes. Icons are looked up once per imageKey and cached in _icons, and a drag exports the
 * selected rows as newline-separated entries under kRemoteEntriesMime.
 */
#include "ui/remote_files_model.h"

#include <QMimeData>
#include <QMimeDatabase>

#include "app/lang.h"

namespace orvane {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QIcon ThemeIcon(const QString& name, const QString& fallback) {
    QIcon icon = QIcon::fromTheme(name);
    return icon.isNull() ? QIcon::fromTheme(fallback) : icon;
}

QString DriveIconName(const std::string& key) {
    // "*" followed by the drive kind.
    const int kind = key.size() > 1 ? key[1] - '0' : dtUnknown;
    switch (kind) {
        case dtRemovable:
            return "drive-removable-media";
        case dtRemote:
            return "folder-remote";
        case dtCDROM:
            return "drive-optical";
        default:
            return "drive-harddisk";
    }
}

}  // namespace

TRemoteFilesModel::TRemoteFilesModel(QObject* parent) : QAbstractTableModel(parent) {}

void TRemoteFilesModel::SetListing(TRemoteListing listing, TCKindDevice kind) {
    beginResetModel();
    _items = std::move(listing.items);
    _folder = std::move(listing.folder);
    _driveList = listing.driveList;
    _directorySize = listing.directorySize;
    _kind = kind;
    // Sorted by the current column and order, so a new listing matches the header the view shows.
    SortItems(_items, _sortColumn, _descending, _driveList);
    endResetModel();
}

const TRemoteItem* TRemoteFilesModel::Item(int row) const {
    return row >= 0 && row < static_cast<int>(_items.size()) ? &_items[row] : nullptr;
}

std::size_t TRemoteFilesModel::Remove(const std::vector<std::string>& entries) {
    // Works on a copy so that, when nothing matches, the rows stay and no reset reaches the view.
    std::vector<TRemoteItem> kept = _items;
    const std::size_t removed = RemoveEntries(kept, entries, _folder, _kind);
    if (removed == 0)
        return 0;
    beginResetModel();
    _items = std::move(kept);
    endResetModel();
    return removed;
}

void TRemoteFilesModel::Add(TRemoteItem item) {
    // Only files add to the folder's total; folders leave it unchanged.
    if (item.IsFile())
        _directorySize += item.rawSize;
    // The place the sort gives it, so that the rows keep their order.
    auto at = std::upper_bound(
        _items.begin(), _items.end(), item, [this](const TRemoteItem& a, const TRemoteItem& b) {
            return CompareFiles(a, b, _sortColumn, _descending, _driveList) < 0;
        });
    const int row = static_cast<int>(at - _items.begin());
    beginInsertRows({}, row, row);
    _items.insert(at, std::move(item));
    endInsertRows();
}

void TRemoteFilesModel::Rename(int row, const std::string& caption, const std::string& path) {
    if (row < 0 || row >= static_cast<int>(_items.size()))
        return;
    _items[row].caption = caption;
    _items[row].path = path;
    // A file's kind text and icon key follow its new extension; a folder keeps its own.
    if (_items[row].IsFile()) {
        _items[row].kindText = FileKindText(caption);
        _items[row].imageKey = ExtensionKey(caption);
    }
    // The whole row is reported changed, all five columns.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TRemoteFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_items.size());
}

int TRemoteFilesModel::columnCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no rows or columns beneath it.
    return parent.isValid() ? 0 : 5;
}

QVariant TRemoteFilesModel::data(const QModelIndex& index, int role) const {
    const TRemoteItem* item = Item(index.row());
    if (!item)
        return {};
    // The tooltip repeats the cell's text, so cut-off names can still be read.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case lcName:
                return Q(item->caption);
            case lcType:
                return Q(item->kindText);
            case lcSize:
                return Q(item->sizeText);
            case lcDate:
                return Q(item->dateText);
            case lcAttr:
                return Q(item->attrText);
        }
        return {};
    }
    if (role == Qt::DecorationRole && index.column() == lcName)
        return IconFor(*item);
    // Size and date are right-aligned so their digits line up.
    if (role == Qt::TextAlignmentRole && (index.column() == lcSize || index.column() == lcDate))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TRemoteFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case lcName:
            return Q(LF_TradStr("Name"));
        case lcType:
            return Q(LF_TradStr("Type"));
        case lcSize:
            // In a drive list the size and date columns carry capacity and free space, so their
            // headers change with it.
            return Q(LF_TradStr(_driveList ? "Capacity" : "Size"));
        case lcDate:
            return Q(LF_TradStr(_driveList ? "Free Space" : "Modified"));
        case lcAttr:
            return Q(LF_TradStr("Attr"));
    }
    return {};
}

Qt::ItemFlags TRemoteFilesModel::flags(const QModelIndex& index) const {
    const TRemoteItem* item = Item(index.row());
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The up row and drives are never dragged.
    if (!item->IsUp() && !item->IsDrive())
        f |= Qt::ItemIsDragEnabled;
    // Renaming needs the name column and a real file or folder, never a row of the drive list.
    if (index.column() == lcName && !item->IsUp() && !item->IsDrive() && !_driveList)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TRemoteFilesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const TRemoteItem* item = Item(index.row());
    if (role != Qt::EditRole || !item || index.column() != lcName)
        return false;
    const std::string name = value.toString().trimmed().toStdString();
    // A name is one path component of the host: no separators, not "." or "..".
    if (name.empty() || name == item->caption || name == "." || name == ".." ||
        name.find_first_of(_kind == PC ? "\\/:" : "/") != std::string::npos)
        return false;
    const std::string newPath = RenamedPath(item->path, name, _kind);
    // A handler that returns false vetoes the change; with no handler set, the rename is applied
    // to the row alone.
    if (OnRename && !OnRename(item->path, newPath))
        return false;
    Rename(index.row(), name, newPath);
    return true;
}

void TRemoteFilesModel::sort(int column, Qt::SortOrder order) {
    // The column and order are kept so later SetListing, Add and Resort calls follow them.
    _sortColumn = column;
    _descending = order == Qt::DescendingOrder;
    Resort();
}

void TRemoteFilesModel::Resort() {
    // The rows are reordered in place, reported as a layout change rather than a model reset.
    emit layoutAboutToBeChanged();
    SortItems(_items, _sortColumn, _descending, _driveList);
    emit layoutChanged();
}

QStringList TRemoteFilesModel::mimeTypes() const {
    return {kRemoteEntriesMime};
}

QMimeData* TRemoteFilesModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<TRemoteItem> selected;
    // The view passes one index per column; taking only column 0 puts each selected row in once.
    for (const QModelIndex& index : indexes)
        if (index.column() == 0)
            if (const TRemoteItem* item = Item(index.row()))
                selected.push_back(*item);
    QString text;
    for (const std::string& entry : SelectedEntries(selected))
        text += Q(entry) + "\n";
    auto* data = new QMimeData;
    data->setData(kRemoteEntriesMime, text.toUtf8());
    return data;
}

QIcon TRemoteFilesModel::IconFor(const TRemoteItem& item) const {
    const QString key = Q(item.imageKey);
    // The cache is keyed by imageKey alone, so every row with the same key shares one icon.
    if (auto it = _icons.constFind(key); it != _icons.constEnd())
        return *it;
    QIcon icon;
    if (item.IsUp())
        icon = ThemeIcon("go-up", "go-previous");
    else if (item.IsDir())
        icon = ThemeIcon("folder", "inode-directory");
    else if (item.IsDrive())
        icon = ThemeIcon(DriveIconName(item.imageKey), "drive-harddisk");
    else {
        // The desktop's icon for a file of this extension.
        static const QMimeDatabase db;
        const QMimeType type =
            db.mimeTypeForFile("x." + key.toLower(), QMimeDatabase::MatchExtension);
        icon = ThemeIcon(type.iconName(), type.genericIconName());
        // Neither the type's own icon nor its generic one is in the theme: a generic text icon is
        // used.
        if (icon.isNull())
            icon = ThemeIcon("text-x-generic", "unknown");
    }
    _icons.insert(key, icon);
    return icon;
}

}  // namespace orvane
