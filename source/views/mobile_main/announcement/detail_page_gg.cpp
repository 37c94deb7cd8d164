/*
 * Fills a page from article HTML plus a separate list of attachment records, and opens those
 * attachments. init() turns each record into a name and a download path, and openAttachment()
 * resolves that path against the site when the user picks one. Images go to the viewer; other
 * files go to the browser, on desktop only. The records must be in the state before init() runs.
 */
#include "views/mobile_main/announcement/detail_page_gg.h"

#include "lib_data/transfer_helper.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_ui.h"

// Builds the query by hand as a one-element array, beginning [{"fileId": "7", "fileSn": "1", and
// so on in this fixed key order. A key missing from the record becomes an empty value.
QString _GGDetailPageState::downloadPath(const QMap<QString, QString>& record) {
    QString object = QStringLiteral("{");
    bool first = true;
    for (const char* key : {"fileId", "fileSn", "fileName", "fileSize", "fileUrl"}) {
        if (!first)
            object += QStringLiteral(", ");
        first = false;
        // Values go in as they are: the site expects them unescaped.
        object += QStringLiteral("\"%1\": \"%2\"").arg(QLatin1String(key), record.value(QLatin1String(key)));
    }
    object += QLatin1Char('}');
    return QStringLiteral("/crossuploader/Download/DownloadProcess.jsp?CD_DOWNLOAD_FILE_INFO=[") + object +
           QLatin1Char(']');
}

void _GGDetailPageState::init() {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(pageHtml);
    const QList<VopaHtmlElement> blocks = doc.querySelectorAll(QStringLiteral(".board001"));
    for (const VopaHtmlElement& block : blocks)
        if (const VopaHtmlElement text = block.querySelector(QStringLiteral(".conM_txt")))
            contentHtml = text.innerHtml(); // the last such block wins
    // Title and text come from the first block, while the HTML above may come from a later one.
    if (!blocks.isEmpty()) {
        pageTitle = blocks.first().querySelector(QStringLiteral(".list_tit h3")).text().trimmed();
        contentText = blocks.first().querySelector(QStringLiteral(".conM_txt")).text().trimmed();
    }
    // One name and one path per record keep the two lists in step.
    for (const QMap<QString, QString>& record : std::as_const(attachmentRecords)) {
        attachmentNames << record.value(QStringLiteral("fileName"));
        attachmentUrls << downloadPath(record);
    }
    contentEmpty = detailBlank(contentText);
    for (const VopaHtmlElement& img : doc.querySelectorAll(QStringLiteral(".list_content img")))
        if (img.hasAttribute(QStringLiteral("src")))
            contentImages << img.attribute(QStringLiteral("src"));
}

void _GGDetailPageState::openAttachment(int index) {
    if (index < 0 || index >= attachmentNames.size() || index >= attachmentUrls.size())
        return;
    const std::optional<QString> address = siteAddress(attachmentUrls.at(index));
    if (!address)
        return;
    // The name decides the type, because the address ends in the record's brackets rather than in
    // a file extension.
    if (isImage(extensionOf(attachmentNames.at(index)))) {
        onTap_showImage(*address);
        return;
    }
    // The desktop hands it to the browser, whatever that reports; phones do nothing.
    if (!vopaIsPhonePlatform())
        openWebAddress(*address);
}

GGDetailPage::GGDetailPage(QString groupCode, QString boardLabel, QString articleUrl, QString siteHome, QString pageHtml,
                           QList<QMap<QString, QString>> attachmentRecords, QWidget* parent)
    : VopaDetailPageView(
          [&] {
              auto* st = vopaArticleState<_GGDetailPageState>(std::move(groupCode), std::move(boardLabel),
                                                              std::move(articleUrl), std::move(siteHome),
                                                              std::move(pageHtml));
              // Set before the state is handed to the base class, since init() builds the
              // attachment lists from it.
              st->attachmentRecords = std::move(attachmentRecords);
              return st;
          }(),
          parent) {}
