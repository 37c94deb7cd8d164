/*
 * Turns one crawled article record into the content of a detail page and downloads its
 * attachments. The page constructor fills a state object, init() derives text, HTML, images and
 * attachment lists from it, and openAttachment() later picks an entry by index and starts
 * _downloadFile() as a detached coroutine. The download uses the session cookies stored in the
 * state, saves into the documents folder, and then opens or reveals the file. Failures end in a
 * snack message.
 */
#include "views/mobile_main/announcement/mokpojungang_detail_view.h"

#include "lib_data/transfer_helper.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "platform/vopa_file_host.h"
#include "views/mobile_main/announcement/detail_page_default.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

using Json = nlohmann::ordered_json;

void _MokPoJungangCommonDetailPageState::init() {
    zorvDebugPrint(QStringLiteral("----------------------------- init()"));
    pageTitle = rowTitle;
    // A blank article ends here with contentEmpty set, so no images are collected and the
    // attachment lists are not filled.
    if (detailBlank(articleContent)) {
        contentText.clear();
        contentHtml.clear();
        contentEmpty = true;
        return;
    }
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(articleContent);
    // Prefers the board's own article element. Without it the whole document body is used, and
    // without a body the raw string serves as both text and HTML.
    VopaHtmlElement body = doc.querySelector(QStringLiteral("div.boardReadBody article"));
    if (!body)
        body = doc.body();
    contentText = body ? body.text() : articleContent;
    contentHtml = body ? body.innerHtml() : articleContent;
    contentEmpty = detailBlank(contentText);
    if (body)
        for (const VopaHtmlElement& img : body.querySelectorAll(QStringLiteral("img")))
            contentImages << detailCompleted(siteHome, img.attribute(QStringLiteral("src")));
    attachmentNames = attachmentLabels;
    attachmentUrls = attachmentLinks;
}

// Brackets are stripped before the address is completed against siteHome, so the completion works
// on the bare source.
QString _MokPoJungangCommonDetailPageState::inlineImageAddress(const QString& src) const {
    return detailCompleted(siteHome, detailStripBrackets(src));
}

QString _MokPoJungangCommonDetailPageState::failureText(int status) {
    return QStringLiteral("첨부파일 다운로드는 현재 개선 중입니다.\n상단 왼쪽의 링크 아이콘을 눌러 본문 페이지로 이동하신 후\n"
                          "해당 파일을 직접 다운로드해 주세요.\n\n(실패 코드: ") +
           QString::number(status) + QStringLiteral(")");
}

void _MokPoJungangCommonDetailPageState::openAttachment(int index) {
    // Names and links are separate lists that may differ in length, so the index must fit both:
    // with three names and two links, index 2 does nothing.
    if (index < 0 || index >= attachmentNames.size() || index >= attachmentUrls.size())
        return;
    detailDetach(_downloadFile(attachmentUrls.at(index), attachmentNames.at(index)), "_downloadFile()");
}

// Both strings are taken by value because the coroutine is detached: its own copies must survive
// the wait for the reply, after openAttachment() has returned.
QCoro::Task<void> _MokPoJungangCommonDetailPageState::_downloadFile(QString address, QString name) {
    // The QPointer becomes null if the widget is destroyed while the fetch is pending, where a raw
    // pointer would dangle.
    const QPointer<QWidget> screen = context;
    auto fail = [screen](const QString& error) {
        VopaDetailHost::instance().showSnack(screen, QStringLiteral("첨부파일을 내려받지 못했습니다.\n") + error);
    };
    if (!detailWebAddress(address)) {
        zorvDebugPrint(QStringLiteral("attachment not fetched: only http and https addresses are fetched"));
        fail(QStringLiteral("not an http or https address"));
        co_return;
    }
    VopaSiteRequest request;
    request.url = QUrl(address, QUrl::TolerantMode);
    request.headers << qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/5.0"));
    // Without a session there is nothing to send.
    if (!sessionCookie.isEmpty() || !wafCookie.isEmpty())
        request.headers << qMakePair(QByteArray("Cookie"),
                                     ("JSESSIONID=" + sessionCookie + "; WAF=" + wafCookie).toUtf8());
    const VopaSiteReply reply = co_await vopaSiteFetch(request);
    zorvDebugPrint(QStringLiteral("다운로드 요청 URL: ") + address);
    zorvDebugPrint(QStringLiteral("응답 상태: ") + QString::number(reply.status));
    zorvDebugPrint(QStringLiteral("응답 본문 (앞부분): ") + reply.text().left(200));
    // Transport failures come first because the status check below needs a completed reply. An
    // empty error text is replaced by "no reply".
    if (!reply.replied || !reply.error.isEmpty()) {
        fail(reply.error.isEmpty() ? QStringLiteral("no reply") : reply.error);
        co_return;
    }
    // Only 200 is saved, so the body of an error page never lands on disk as the attachment. A 404
    // shows failureText(404), which ends in "(실패 코드: 404)".
    if (reply.status != 200) {
        VopaDetailHost::instance().showSnack(screen, failureText(reply.status));
        co_return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    // A file the user has is never replaced; the same bytes reuse it.
    const QString target = vopa_safe_name::freshPathInside(folder, normalizeNFD2NFC(name), &reply.body);
    // An empty path means no target inside the folder was found for this name, so nothing is
    // written.
    if (target.isEmpty()) {
        fail(QStringLiteral("the file name leaves the documents folder"));
        co_return;
    }
    // QSaveFile writes to a temporary file and puts it at the target only on commit(). A failed
    // open, a short write or a failed commit therefore leaves no partial attachment there.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(reply.body) != reply.body.size() || !file.commit()) {
        fail(file.errorString());
        co_return;
    }
    // Programs and scripts are shown in the file manager, never started.
    if (isExecutableOrScript(target) || !mayOpenWithViewer(target)) {
        zorvDebugPrint(QStringLiteral("downloaded file revealed, not opened: ") + target);
        VopaFileHost::instance().revealFile(target);
    } else {
        VopaFileHost::instance().openFile(target);
    }
}

bool _MokPoJungangCommonDetailPageState::openLink() {
    zorvDebugPrint(contentUrl);
    return VopaDetailPageState::openLink();
}

MokPoJungangCommonDetailPage::MokPoJungangCommonDetailPage(QStringList attachmentLabels, QStringList attachmentLinks,
                                                           QString rowTitle, QString contentUrl, QString articleContent,
                                                           QString groupCode, QString siteHome, QString sessionCookie,
                                                           QString boardLabel, QString wafCookie, QWidget* parent)
    : VopaDetailPageView(
          [&] {
              // The state is filled completely before the base constructor receives it. The
              // parameters are moved from, so they must not be read again afterwards.
              auto* st = new _MokPoJungangCommonDetailPageState;
              st->attachmentLabels = std::move(attachmentLabels);
              st->attachmentLinks = std::move(attachmentLinks);
              st->rowTitle = std::move(rowTitle);
              st->contentUrl = std::move(contentUrl);
              st->articleContent = std::move(articleContent);
              st->groupCode = std::move(groupCode);
              st->siteHome = std::move(siteHome);
              st->sessionCookie = std::move(sessionCookie);
              st->boardLabel = std::move(boardLabel);
              st->wafCookie = std::move(wafCookie);
              // Copies from the state, not from the contentUrl parameter, which was emptied by the
              // move above; this line has to stay after that assignment.
              st->articleUrl = st->contentUrl;
              return st;
          }(),
          parent) {}
