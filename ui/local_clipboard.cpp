/*
 * Reads the operator's text and local files from the system clipboard and puts host text on it.
 * Both readers go through OperatorsData, which hides any content that carries
 * kClipboardMarkerMime, so text placed by SetLocalClipboardText reads back as empty rather than as
 * the operator's.
 */
#include "ui/local_clipboard.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace orvane {

namespace {

const QMimeData* OperatorsData() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || data->hasFormat(kClipboardMarkerMime))
        return nullptr;
    return data;
}

}  // namespace

std::string LocalClipboardText() {
    const QMimeData* data = OperatorsData();
    return data && data->hasText() ? data->text().toStdString() : std::string();
}

std::vector<TClipboardFile> LocalClipboardFiles() {
    std::vector<TClipboardFile> files;
    const QMimeData* data = OperatorsData();
    if (!data || !data->hasUrls())
        return files;
    // Non-local URLs are skipped; each local path records whether it is a folder at the moment of
    // reading.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        files.push_back({path.toStdString(), QFileInfo(path).isDir()});
    }
    return files;
}

bool SetLocalClipboardText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    auto* data = new QMimeData();
    // The empty marker format is what OperatorsData looks for; setMimeData takes ownership of
    // data.
    data->setData(kClipboardMarkerMime, QByteArray());
    data->setText(QString::fromStdString(text));
    clipboard->setMimeData(data);
    return true;
}

}  // namespace orvane
