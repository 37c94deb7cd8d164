/*
 * Saves or shares the item a media viewer is showing. showActionSheet remembers the current screen
 * context, puts three buttons in a dialog and starts saveAction or shareAction as a detached
 * coroutine. Both coroutines read the item from m_state at currentIndex, hold isBusy while they
 * work, and test a QPointer to the viewer before using it again after a wait, because it may be
 * deleted meanwhile. saveImage downloads the bytes and writes them to a chosen path on a desktop,
 * or else passes them through a temporary file to the gallery. shareAction downloads first, then
 * opens the share screen, or saves from the cache when no share screen exists.
 */
#include "views/mobile_main/view_vopa_userprofile_viewer.h"

#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/transfer_helper.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_send_files.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"
#include "library_widgets/lib_vopa_general_dialog.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_ui.h"
#include "lib_data/vopa_localization.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_gallery.h"
#include "platform/vopa_haptics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

namespace {

// A missing key, a null or a non-string value gives an empty text, so callers need only isEmpty.
// find on a value that is not an object returns end, which ends the same way.
QString textOf(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString nowText() {
    return getLocalTimeFormatString(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
}

// The action sheet: its panel at the bottom, a tap beside it closes like cancel.
class ActionSheet : public QWidget {
public:
    // The stretch above the panel pushes it to the bottom; the free area it leaves is where a
    // press closes the sheet.
    explicit ActionSheet(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("mediaActionSheet"));
        auto* v = new QVBoxLayout(this);
        v->addStretch();
        m_panel = new QWidget(this);
        m_panel->setObjectName(QStringLiteral("mediaActionPanel"));
        m_panel->setStyleSheet(QStringLiteral(
            "#mediaActionPanel { background: transparent; } QPushButton { background: white; border: none; "
            "border-radius: 12px; padding: 14px; font-size: 17px; color: #007AFF; }"));
        m_layout = new QVBoxLayout(m_panel);
        m_layout->setContentsMargins(8, 8, 8, 8);
        m_layout->setSpacing(8);
        v->addWidget(m_panel);
    }
    // Buttons stack from top to bottom in the order of the calls and belong to the panel. The
    // caller connects the returned button.
    QPushButton* addAction(const QString& name, const QString& label) {
        auto* b = new QPushButton(label, m_panel);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        m_layout->addWidget(b);
        return b;
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* e) override {
        // The position and geometry() share the sheet's coordinates. A press in the gap between
        // two buttons travels up from the panel to this handler, and the test keeps it from
        // closing the sheet.
        if (!m_panel->geometry().contains(e->position().toPoint()))
            vopaCloseCurrentPage(this);
    }

private:
    QWidget* m_panel;
    QVBoxLayout* m_layout;
};

// The shared item: a video stays a video for the rooms it goes to.
Json sharedItem(const QString& path, bool video) {
    // The MIME type comes from the file suffix alone: "Clip.MP4" shared as a video gives
    // "video/mp4".
    Json shared = Json::object();
    shared["path"] = path.toStdString();
    shared["thumbnail"] = nullptr;
    shared["duration"] = nullptr;
    shared["type"] = video ? "video" : "image";
    shared["mimeType"] = ((video ? QStringLiteral("video/") : QStringLiteral("image/")) + QFileInfo(path).suffix().toLower())
                             .toStdString();
    shared["message"] = video ? "동영상" : "사진";
    return shared;
}

// Tries the item's own filename, then the one inside infomation, then the end of the file address.
QString shareName(const Json& item) {
    QString name = textOf(item, "filename");
    // contains comes first because indexing a const JSON object with a missing key is undefined.
    if (name.isEmpty() && item.contains("infomation"))
        name = textOf(item["infomation"], "filename");
    // Takes what follows the last '=': "get?name=a.png" gives "a.png", and a text without '='
    // comes back whole.
    if (name.isEmpty())
        name = textOf(item, "file").section(QLatin1Char('='), -1);
    return name;
}

// Tests the key alone: a null file passes here, textOf then yields an empty text, and saveImage
// turns that away as not being a web address.
bool hasFile(const Json& item) { return item.contains("file"); }

// A share that could not reach the share screen still leaves the user the file, saved from the cache.
void shareFallback(QObject* context, const Json& item) {
    zorvDebugPrint(QStringLiteral("share: no share screen for ") + QString::fromStdString(item.dump(-1, ' ', false)));
    const QString file = textOf(item, "file");
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString fallback = normalizeNFD2NFC(QStringLiteral("Vopa_") + textOf(item, "userinfomation") + QStringLiteral("_[") +
                                              nowText() + QStringLiteral("].") + (dot >= 0 ? file.mid(dot + 1) : QString()));
    // Started detached, as this function is no coroutine: the caller goes on while the download
    // runs.
    vopaSignalDetach(downloadAndSaveFile_with_Caching(context, file, fallback), "share fallback", zorvDebugPrint);
}

} // namespace

// User "Kim", time "T" and extension "png" give "Vopa_Kim_[T].png"; without a user it is
// "Vopa_[T].png", so no second underscore is left over.
QString MediaViewer::proposedSaveName(const QString& userText, const QString& timeText, const QString& extension) {
    if (userText.isEmpty())
        return QStringLiteral("Vopa_[") + timeText + QStringLiteral("].") + extension;
    return QStringLiteral("Vopa_") + userText + QStringLiteral("_[") + timeText + QStringLiteral("].") + extension;
}

// Asks the address, then the item's infomation, then the Content-Type header, and takes the first
// plain extension; "bin" is the last resort, so the result is never empty.
QString MediaViewer::saveExtension(const QString& url, const Json& infomation, const QByteArray& contentType) {
    // One to five ASCII letters or digits. This turns away address tails such as "png?v=2", which
    // then fall through to the next source.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    const int dot = url.lastIndexOf(QLatin1Char('.'));
    const QString fromUrl = dot >= 0 ? url.mid(dot + 1) : QString();
    if (plain.match(fromUrl).hasMatch())
        return fromUrl;
    // Dots are removed, so ".pdf" and "pdf" give the same result.
    const QString fromInfo = infomation.is_object() ? textOf(infomation, "extension").remove(QLatin1Char('.')) : QString();
    if (plain.match(fromInfo).hasMatch())
        return fromInfo;
    // "image/png; charset=..." gives png.
    const QString type = QString::fromLatin1(contentType).section(QLatin1Char(';'), 0, 0).trimmed();
    // "image/svg+xml" gives "svg"; "application/octet-stream" gives "octet-stream", which fails
    // the pattern and ends as "bin".
    const QString sub = type.section(QLatin1Char('/'), 1, 1).section(QLatin1Char('+'), 0, 0);
    if (plain.match(sub).hasMatch())
        return sub == QLatin1String("jpeg") ? QStringLiteral("jpg") : sub;
    return QStringLiteral("bin");
}

void MediaViewer::showActionSheet() {
    // Taken before the dialog opens: saveAction places its snack on this context, and shareAction
    // puts it back before the share screen starts.
    m_rememberedContext = currentScreenContext;
    auto* sheet = new ActionSheet;
    QPointer<QWidget> sheetPtr(sheet);
    QPointer<MediaViewer> self(this);
    // The busy test sits in this handler because saveAction sets the flag without testing it. The
    // sheet closes whether or not a save was started.
    connect(sheet->addAction(QStringLiteral("mediaSheetSave"), getLocalizedLabel(QStringLiteral("save"))),
            &QPushButton::clicked, this, [this, sheetPtr] {
                // The save runs after the sheet has closed.
                if (!m_state->isBusy)
                    vopaSignalDetach(saveAction(), "media save", zorvDebugPrint);
                if (sheetPtr)
                    vopaCloseCurrentPage(sheetPtr);
            });
    // The sheet stays open here and is handed over: shareAction uses it as the share screen's
    // context and closes it once sharing has returned.
    connect(sheet->addAction(QStringLiteral("mediaSheetShare"), getLocalizedLabel(QStringLiteral("share"))),
            &QPushButton::clicked, this,
            [this, sheetPtr] { vopaSignalDetach(shareAction(sheetPtr), "media share", zorvDebugPrint); });
    connect(sheet->addAction(QStringLiteral("mediaSheetCancel"), getLocalizedLabel(QStringLiteral("cancel"))),
            &QPushButton::clicked, sheet, [sheetPtr] {
                if (sheetPtr)
                    vopaCloseCurrentPage(sheetPtr);
            });
    VopaGeneralDialog::Options o;
    // Black at alpha 0x66, which is 102 of 255 or 40 percent.
    o.barrierColor = QColor::fromRgba(0x66000000);
    o.barrierDismissible = true;
    new VopaGeneralDialog(sheet, window(), o);
}

// The caller must have checked isBusy. The flag is cleared before the snack is awaited, so another
// action can start while the snack is showing.
QCoro::Task<void> MediaViewer::saveAction() {
    QPointer<MediaViewer> self(this);
    m_state->isBusy = true;
    const Json item = m_state->item(m_state->currentIndex);
    // Starts as failed, so an item without a file key ends in the failure snack. A cancelled save
    // shows nothing.
    SaveOutcome outcome = SaveOutcome::failed;
    // Arguments are made before the await: GCC 12 destroys temporaries of an awaited call twice.
    QString file = textOf(item, "file");
    QString user = textOf(item, "userinfomation");
    if (hasFile(item))
        outcome = co_await saveImage(std::move(file), std::move(user));
    if (!self)
        co_return;
    m_state->isBusy = false;
    if (outcome == SaveOutcome::failed)
        vopaShowFailureSnack(m_rememberedContext ? m_rememberedContext.data() : this);
    if (outcome == SaveOutcome::saved) {
        QPointer<QWidget> where = m_rememberedContext ? m_rememberedContext : QPointer<QWidget>(this);
        QWidget* w = where->window();
        const QSizeF size(100, 100);
        // Centres the 100 wide snack and puts its top at half height: a 400 by 800 window gives
        // (150, 400).
        const QPointF offset(w->width() / 2.0 - 50, w->height() / 2.0);
        co_await showVopaCommonSnack(where, size, offset);
    }
}

// The texts are taken by value so that the coroutine frame owns them; references could dangle
// after the first wait.
QCoro::Task<MediaViewer::SaveOutcome> MediaViewer::saveImage(QString url, QString userText) {
    QPointer<MediaViewer> self(this);
    const bool desktop = m_state->desktop();
    if (!desktop)
        VopaHaptics::instance().impact(VopaHaptics::Impact::light);
    // Bundled pictures and local paths are refused here, before a request is made.
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
        zorvDebugPrint(QStringLiteral("saveImage: not a web address: ") + url);
        co_return SaveOutcome::failed;
    }
    HttpSendRequest request;
    request.request = QNetworkRequest(QUrl(url));
    const HttpReply reply = co_await HttpClientWithTimeout().sendAndRead(request);
    if (!self)
        co_return SaveOutcome::cancelled;
    if (reply.statusCode < 200 || reply.statusCode > 299) {
        zorvDebugPrint(QStringLiteral("saveImage: status ") + QString::number(reply.statusCode) + QStringLiteral(" for ") + url);
        co_return SaveOutcome::failed;
    }
    const Json info = m_state->item(m_state->currentIndex).value("infomation", Json::object());
    const QString extension = saveExtension(url, info, reply.header("Content-Type"));
    if (desktop) {
        const QString proposed = vopa_safe_name::component(proposedSaveName(userText, nowText(), extension));
        QString title = QStringLiteral("Please select an output file:");
        QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const std::optional<QString> path =
            co_await VopaFileHost::instance().askSavePath(std::move(title), proposed, std::move(folder));
        // Leaving the file dialog without a path counts as cancelled rather than failed, so no
        // snack follows.
        if (!self || !path || path->isEmpty())
            co_return SaveOutcome::cancelled;
        // QSaveFile replaces the target only at commit, so a failed write leaves an existing file
        // as it was. A short write counts as failure too.
        QSaveFile out(normalizeNFD2NFC(*path));
        if (!out.open(QIODevice::WriteOnly) || out.write(reply.bodyBytes) != reply.bodyBytes.size() || !out.commit()) {
            zorvDebugPrint(QStringLiteral("saveImage: could not write ") + *path);
            co_return SaveOutcome::failed;
        }
        co_return SaveOutcome::saved;
    }
    const QString name = QStringLiteral("보파[ZORV]_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) +
                         QLatin1Char('.') + extension;
    const QString temp = normalizeNFD2NFC(vopa_safe_name::pathInside(QDir::tempPath(), name));
    QFile out(temp);
    // The empty path is tested before open, so a name that pathInside could not place ends as a
    // failure.
    if (temp.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(reply.bodyBytes) != reply.bodyBytes.size()) {
        co_return SaveOutcome::failed;
    }
    // Closed before the handover, so buffered bytes are on disk when the gallery reads the file.
    out.close();
    const bool stored = co_await VopaGallery::instance().saveFile(temp, name);
    // Removed whether or not the gallery took it. Nothing of the viewer is used after that wait,
    // so no pointer test is needed.
    QFile::remove(temp);
    co_return stored ? SaveOutcome::saved : SaveOutcome::failed;
}

// Unlike saveAction it tests isBusy itself, and a second tap leaves the running share and its
// sheet alone.
QCoro::Task<void> MediaViewer::shareAction(QPointer<QWidget> sheet) {
    if (m_state->isBusy)
        co_return;
    QPointer<MediaViewer> self(this);
    m_state->isBusy = true;
    const Json item = m_state->item(m_state->currentIndex);
    const QString file = textOf(item, "file");
    if (hasFile(item)) {
        bool failed = false;
        // Asks only when permission is not yet granted. The answer is not read; an empty download
        // result is what stops the share.
        if (!co_await VopaGallery::instance().storagePermissionGranted())
            co_await VopaGallery::instance().requestStoragePermission();
        if (!self)
            co_return;
        const QString name = shareName(item);
        const std::optional<QString> saved = co_await downloadAndSaveFile(this, file, name);
        if (!self)
            co_return;
        if (saved) {
            const bool video = m_state->contentType(m_state->currentIndex) == QLatin1String("VIDEO");
            QList<Json> shared;
            shared.append(sharedItem(*saved, video));
            // Only a missing share screen counts as failed and leads to shareFallback; a download
            // without a result is just logged.
            if (!api_chatDrive::VopaShareScreenHost::instance()) {
                failed = true;
            } else {
                currentScreenContext = m_rememberedContext;
                // The sheet may have gone during the download, so the viewer stands in. The casts
                // give both branches one type.
                QPointer<QObject> where = sheet ? static_cast<QObject*>(sheet.data()) : static_cast<QObject*>(this);
                User sender = VOPA_INTERFACE_INSTANCE.signedInUser();
                std::optional<QList<Json>> items = shared;
                std::optional<ChatMessage> none;
                co_await api_chatDrive::shareTofriend(where, std::move(sender), std::move(items), std::move(none));
                if (!self)
                    co_return;
                // Tested again, since the sheet can vanish while the share screen is open.
                if (sheet)
                    vopaCloseCurrentPage(sheet);
            }
        } else {
            zorvDebugPrint(QStringLiteral("getCachedFile() fileinfo: is null"));
        }
        if (failed) {
            shareFallback(this, item);
        }
    }
    // Also reached for an item without a file. After shareFallback the flag clears while that
    // download may still be running.
    m_state->isBusy = false;
}
