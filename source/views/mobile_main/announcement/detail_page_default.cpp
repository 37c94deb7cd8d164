/*
 * Fills article pages from board HTML or from pre-parsed JSON and opens their attachments. Each
 * state class stores the title, text, HTML, images and two parallel lists of attachment names and
 * addresses, and openAttachment() later uses one index for both lists. Depending on the file type,
 * an attachment goes to the image viewer, the system opener or a cached download whose PDF is then
 * shown. Downloads run as detached coroutines that hold the state through a QPointer, because the
 * page may be closed before they finish.
 */
#include "views/mobile_main/announcement/detail_page_default.h"

#include "lib_data/transfer_helper.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QRegularExpression>

using Json = nlohmann::ordered_json;

namespace {

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are dropped.
QStringList listOf(const Json& map, const char* key) {
    QStringList out;
    const auto it = map.find(key);
    if (it != map.end() && it->is_array())
        for (const Json& v : *it)
            if (v.is_string())
                out << QString::fromStdString(v.get<std::string>());
    return out;
}

QString textOf(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

void detailDetach(QCoro::Task<void> task, const char* what) {
    // The task and the name are passed as parameters, not captured: parameters are kept in the
    // coroutine's frame, while captures would die with this temporary lambda. `what` remains a
    // bare pointer, so it must outlive the task; string literals do.
    [](QCoro::Task<void> t, const char* name) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            zorvDebugPrint(QString::fromUtf8(e.what()), QString::fromUtf8(name));
        } catch (...) {
            zorvDebugPrint(QStringLiteral("unknown failure"), QString::fromUtf8(name));
        }
    }(std::move(task), what);
}

Json detailPdfInformation(const QString& name) {
    Json info = Json::object();
    // pdf_viewer looks the title up under exactly this spelling, so both places must change
    // together.
    info["infomation"] = Json::object();
    info["infomation"]["filename"] = name.toStdString();
    return info;
}

bool detailWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Tries the system opener first and ends there on success. Otherwise it downloads the file through
// the cache and shows it only if a reply came back and the name is that of a PDF; other types are
// just downloaded.
void detailOpenWithFallback(QPointer<VopaDetailPageState> state, QString address, QString name, bool logged) {
    const bool opened = VopaDetailPageState::openWebAddress(checkUrl(address));
    if (logged)
        zorvDebugPrint(opened ? QStringLiteral("다운로드 성공") : QStringLiteral("다운로드 실패"));
    if (opened) {
        vopaHeavyImpactHaptic();
        return;
    }
    // `logged` also selects how strict the test is: an extension such as "pdfx" counts as PDF when
    // logging is on, but not when it is off.
    const bool isPdf = logged ? VopaDetailPageState::extensionOf(name).contains(QLatin1String("pdf"))
                              : VopaDetailPageState::extensionOf(name) == QLatin1String("pdf");
    if (logged)
        zorvDebugPrint(QStringLiteral("isPdf ") + (isPdf ? QStringLiteral("true") : QStringLiteral("false")));
    // The lambda captures nothing because it is a local that ends with this function, possibly
    // while the coroutine is still suspended; all it needs travels as parameters.
    auto run = [](QPointer<VopaDetailPageState> st, QString url, QString file, bool pdf) -> QCoro::Task<void> {
        const ZorvDownloadResult result = co_await downloadAndSaveFile_with_Caching(st ? st->context.data() : nullptr,
                                                                                    url, file);
        // `st` is tested again after the await, since the page can have been closed during the
        // download.
        if (st && result.reply && pdf)
            VopaDetailHost::instance().showPdf(st->context, *result.reply, detailPdfInformation(file));
    };
    detailDetach(run(state, address, name, isPdf), "downloadAndSaveFile_with_Caching()");
}

// ---- jbedu ----

void _DetailPageState::init() {
    // Names and addresses are appended in pairs, so one index fits both lists.
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(pageHtml);
    pageTitle = doc.querySelector(QStringLiteral("th.tch-tit h5")).text();
    for (const VopaHtmlElement& a : doc.querySelectorAll(QStringLiteral("span.filename a"))) {
        if (!a.hasAttribute(QStringLiteral("href")))
            continue; // both lists stay in step
        attachmentNames << a.text();
        attachmentUrls << a.attribute(QStringLiteral("href"));
    }
    QStringList paragraphs;
    for (const VopaHtmlElement& p : doc.querySelectorAll(QStringLiteral("td.tch-ctnt p")))
        paragraphs << p.text();
    contentText = detailParagraphText(paragraphs);
    contentHtml = doc.querySelector(QStringLiteral("td.tch-ctnt")).innerHtml();
    contentEmpty = detailBlank(contentText);
    // The sources are stored as written in the page; the site address is put in front later, in
    // viewerItems() and the address overrides.
    for (const VopaHtmlElement& img : doc.querySelectorAll(QStringLiteral("td.tch-ctnt img")))
        if (img.hasAttribute(QStringLiteral("src")))
            contentImages << img.attribute(QStringLiteral("src"));
}

// Joins first and strips the brackets from the whole address, the reverse of the order in
// _CommonDetailPageState.
QString _DetailPageState::inlineImageAddress(const QString& src) const { return detailStripBrackets(siteHome + src); }

QList<Json> _DetailPageState::viewerItems(const QStringList& images) const {
    QStringList full;
    for (const QString& i : images)
        full << siteHome + i;
    // The qualified call reaches the base version; without it this override would call itself.
    return VopaDetailPageState::viewerItems(full);
}

void _DetailPageState::openAttachment(int index) {
    // Both lists are checked, so a difference in length cannot lead to a read past the end.
    if (index < 0 || index >= attachmentNames.size() || index >= attachmentUrls.size())
        return;
    const QString name = attachmentNames.at(index);
    const std::optional<QString> address = siteAddress(attachmentUrls.at(index));
    // An attachment without a resolvable address is skipped silently.
    if (!address)
        return;
    const QString ext = extensionOf(name);
    if (isImage(ext)) {
        onTap_showImage(*address);
        return;
    }
    auto run = [](QPointer<_DetailPageState> st, QString url, QString file, bool pdf) -> QCoro::Task<void> {
        // The last argument is true for everything except a PDF, because a PDF is shown from the
        // reply below.
        const ZorvDownloadResult result = co_await downloadAndSaveFile_desktop_with_Caching(
            st ? st->context.data() : nullptr, std::nullopt, url, file, !pdf);
        if (st && result.reply && pdf)
            VopaDetailHost::instance().showPdf(st->context, *result.reply, detailPdfInformation(file));
    };
    detailDetach(run(QPointer<_DetailPageState>(this), *address, name, ext == QLatin1String("pdf")),
                 "downloadAndSaveFile_desktop_with_Caching()");
}

DetailPage::DetailPage(QString groupCode, QString boardLabel, QString articleUrl, QString siteHome, QString pageHtml,
                       QWidget* parent)
    : VopaDetailPageView(vopaArticleState<_DetailPageState>(std::move(groupCode), std::move(boardLabel),
                                                            std::move(articleUrl), std::move(siteHome),
                                                            std::move(pageHtml)),
                         parent) {}

// ---- goehs_as, goeas, goesh ----

QString _CommonDetailPageState::cleanFileName(const QString& name) {
    static const QRegularExpression size(QStringLiteral("\\s*\\([0-9.]+\\s*(MB|KB|mb|kb)\\)"));
    QStringList pieces = name.split(QLatin1Char(' '));
    if (pieces.size() < 2)
        return name;
    QString last = pieces.takeLast();
    last.remove(size);
    // When the piece was nothing but the size, it is dropped so that no trailing space remains.
    if (!last.isEmpty())
        pieces << last;
    return pieces.join(QLatin1Char(' '));
}

void _CommonDetailPageState::fillContent() {
    // Pre-parsed content replaces the HTML entirely: init() runs only without it. The title comes
    // from the list row either way.
    if (!preBakedContent) {
        init();
        return;
    }
    const Json& map = *preBakedContent;
    pageTitle = rowTitle;
    contentText = textOf(map, "content");
    contentHtml = textOf(map, "content_html");
    attachmentNames = listOf(map, "downloadFilenames");
    attachmentUrls = listOf(map, "downloadLinks");
    contentImages = listOf(map, "content_images");
    // Such a page always shows the HTML view.
    contentEmpty = false;
}

void _CommonDetailPageState::init() {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(pageHtml);
    pageTitle = rowTitle;
    const VopaHtmlElement body = doc.querySelector(QStringLiteral("div.boardReadBody article"));
    contentText = body.text();
    contentHtml = body.innerHtml();
    const VopaHtmlElement table = doc.querySelector(QStringLiteral("div.boradReadFooter table tbody tr td tbody"));
    if (table) {
        for (const VopaHtmlElement& a : table.querySelectorAll(QStringLiteral("tr td a"))) {
            if (!a.hasAttribute(QStringLiteral("href")))
                continue;
            // The size is cut off here so that the extension and the saved file name come from the
            // bare name.
            attachmentNames << cleanFileName(a.text().trimmed());
            attachmentUrls << a.attribute(QStringLiteral("href")).trimmed();
        }
        detailLinkFilters(attachmentNames, attachmentUrls);
    }
    contentEmpty = detailBlank(contentText);
    if (body)
        for (const VopaHtmlElement& img : body.querySelectorAll(QStringLiteral("img")))
            if (img.hasAttribute(QStringLiteral("src")))
                contentImages << detailCompleted(siteHome, img.attribute(QStringLiteral("src")));
}

QString _CommonDetailPageState::inlineImageAddress(const QString& src) const {
    return detailCompleted(siteHome, detailStripBrackets(src));
}

void _CommonDetailPageState::openAttachment(int index) {
    if (index < 0 || index >= attachmentNames.size() || index >= attachmentUrls.size())
        return;
    const QString entry = attachmentUrls.at(index);
    const QString name = attachmentNames.at(index);
    // The type is judged by the link here, not by the displayed name.
    const QString ext = extensionOf(entry);
    // Finds ".pdf" anywhere in the link, in lower case only. It takes precedence over the image
    // test, so a link with ".pdf" in the middle and an image extension at the end is still treated
    // as a PDF.
    const bool isPdf = entry.contains(QLatin1String(".pdf"));
    zorvDebugPrint(QStringLiteral("onPressed() -") + entry + QStringLiteral("-"));
    zorvDebugPrint(QStringLiteral("--------: ") + name + QStringLiteral(" / ") + ext);
    if (!isPdf && isImage(ext)) {
        onTap_showImage(entry);
        return;
    }
    if (!detailWebAddress(entry)) {
        zorvDebugPrint(QStringLiteral("attachment not opened: only http and https addresses are fetched"));
        return;
    }
    // Only other file types of this group stop here; its PDFs continue to the shared opening
    // below.
    if (!isPdf && groupCode == QLatin1String("42")) {
        // Stored in the documents folder; nothing opens it.
        auto run = [](QPointer<_CommonDetailPageState> st, QString url, QString file) -> QCoro::Task<void> {
            co_await downloadAndSaveFile_with_Caching(st ? st->context.data() : nullptr, url, file);
        };
        detailDetach(run(QPointer<_CommonDetailPageState>(this), entry, name), "downloadAndSaveFile_with_Caching()");
        return;
    }
    detailOpenWithFallback(QPointer<VopaDetailPageState>(this), entry, name, true);
}

CommonDetailPage::CommonDetailPage(QString pageHtml, QString rowTitle, QString articleUrl, QString groupCode,
                                   QString siteHome, QString boardLabel, std::optional<Json> preBakedContent,
                                   QWidget* parent)
    : VopaDetailPageView(
          [&] {
              auto* st = new _CommonDetailPageState;
              st->pageHtml = std::move(pageHtml);
              st->rowTitle = std::move(rowTitle);
              st->articleUrl = std::move(articleUrl);
              st->groupCode = std::move(groupCode);
              st->siteHome = std::move(siteHome);
              st->boardLabel = std::move(boardLabel);
              st->preBakedContent = std::move(preBakedContent);
              return st;
          }(),
          parent) {}
