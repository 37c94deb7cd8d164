/*
 * Extracts an article from table-based HTML and opens its attachments. init() collects text,
 * images and paired attachment lists, and openAttachment() resolves one address and sends it to
 * the image viewer or to the shared detailOpenWithFallback(). Image sources are kept as the page
 * gives them.
 */
#include "views/mobile_main/announcement/detail_page_icems.h"

#include "lib_data/transfer_helper.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "views/mobile_main/announcement/detail_page_default.h"

void _ICEMS_DetailPageState::init() {
    const VopaHtmlDocument doc = VopaHtmlDocument::parse(pageHtml);
    pageTitle = doc.querySelector(QStringLiteral("h3.bbsTitle")).text();
    const VopaHtmlElement body = doc.querySelector(QStringLiteral("td.conts"));
    QStringList paragraphs;
    if (body)
        for (const VopaHtmlElement& p : body.querySelectorAll(QStringLiteral("p")))
            paragraphs << p.text();
    contentText = detailParagraphText(paragraphs);
    contentHtml = body.innerHtml();
    const QList<VopaHtmlElement> rows = doc.querySelectorAll(QStringLiteral("table.bbsView tbody tr"));
    // The links are read from the third row, index 2, so a table with fewer rows yields no
    // attachments.
    if (rows.size() >= 3) {
        for (const VopaHtmlElement& a : rows.at(2).querySelectorAll(QStringLiteral("td p a"))) {
            if (!a.hasAttribute(QStringLiteral("href")))
                continue; // both lists stay in step
            attachmentNames << a.text().trimmed();
            attachmentUrls << a.attribute(QStringLiteral("href")).trimmed();
        }
        // Takes both lists together, as an entry removed from only one would shift every later
        // index.
        detailLinkFilters(attachmentNames, attachmentUrls);
    }
    contentEmpty = detailBlank(contentText);
    if (body)
        for (const VopaHtmlElement& img : body.querySelectorAll(QStringLiteral("img")))
            if (img.hasAttribute(QStringLiteral("src")))
                contentImages << img.attribute(QStringLiteral("src"));
}

QString _ICEMS_DetailPageState::inlineImageAddress(const QString& src) const { return detailStripBrackets(src); }

void _ICEMS_DetailPageState::openAttachment(int index) {
    if (index < 0 || index >= attachmentNames.size() || index >= attachmentUrls.size())
        return;
    const QString name = attachmentNames.at(index);
    const std::optional<QString> address = siteAddress(attachmentUrls.at(index));
    if (!address)
        return;
    // The type comes from the displayed name, not from the address.
    if (isImage(extensionOf(name))) {
        onTap_showImage(*address);
        return;
    }
    // Logging is off, so only an extension of exactly "pdf" is shown after a fallback download.
    detailOpenWithFallback(QPointer<VopaDetailPageState>(this), *address, name, false);
}

ICEMS_DetailPage::ICEMS_DetailPage(QString groupCode, QString boardLabel, QString articleUrl, QString siteHome,
                                   QString pageHtml, QWidget* parent)
    : VopaDetailPageView(vopaArticleState<_ICEMS_DetailPageState>(std::move(groupCode), std::move(boardLabel),
                                                                  std::move(articleUrl), std::move(siteHome),
                                                                  std::move(pageHtml)),
                         parent) {}
