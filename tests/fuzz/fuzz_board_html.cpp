// The board readers' HTML wrapper, the charset decoding and the content decoders over arbitrary
// bytes: the first line is taken as a selector (and as a content type), the rest as the page.
#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_html.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "views/mobile_main/announcement/detail_page_default.h"
#include "views/mobile_main/announcement/detail_page_gg.h"
#include "views/mobile_main/announcement/detail_page_icems.h"
#include "views/mobile_main/announcement/detail_page_render.h"
#include "views/mobile_main/announcement/local/kyunggi/goehs.h"
#include "views/mobile_main/announcement/local/kyunggi/goesh.h"
#include "views/mobile_main/announcement/local/mokpo/mokpojoongang.h"
#include "views/mobile_main/announcement/mokpojungang_detail_view.h"

#include <QGuiApplication>
#include <QLocale>

#include <cstddef>
#include <cstdint>

// The article's drawing lays out text, which wants the application's fonts. Qt gets its own
// arguments, so it takes none of the fuzzer's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static int argc = 1;
    static char name[] = "fuzz_board_html";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray head = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);

    const std::optional<QLocale> locale =
        size % 2 == 0 ? std::optional<QLocale>(QLocale(QLocale::Korean, QLocale::SouthKorea)) : std::nullopt;
    const QString text = decodeBody(body, pageCharset(head, body, locale));
    (void)decodeBody(body, QStringLiteral("euc-kr"));

    const VopaHtmlDocument doc = VopaHtmlDocument::parse(text);
    const QString selector = QString::fromUtf8(head);
    for (const QString& s : {selector, QStringLiteral("table tbody tr td:nth-child(2) a"), QStringLiteral("td.selectDay"),
                             QStringLiteral(".bbsV_data li, ul > li > span")}) {
        int n = 0;
        for (const VopaHtmlElement& e : doc.querySelectorAll(s)) {
            (void)e.text();
            (void)e.textWithoutFirstEm();
            (void)e.innerHtml();
            (void)e.attributes();
            (void)e.parent().children();
            (void)e.querySelector(QStringLiteral("em"));
            if (++n > 50)
                break;
        }
    }
    (void)doc.title();
    (void)doc.body().outerHtml();

    for (const char* coding : {"gzip", "deflate", "br"})
        (void)vopaDecodeContent(coding, body, 1 << 20);

    // Each article page's content loading over the same page, and the style rules over the head.
    const QString home = QStringLiteral("https://school.example");
    _DetailPageState jbedu;
    _ICEMS_DetailPageState icems;
    _GGDetailPageState goesw;
    goesw.attachmentRecords = {{{"fileId", selector}, {"fileName", selector}}};
    _CommonDetailPageState goesh;
    goesh.rowTitle = selector;
    _MokPoJungangCommonDetailPageState jne;
    jne.articleContent = text;
    for (VopaDetailPageState* st : std::initializer_list<VopaDetailPageState*>{&jbedu, &icems, &goesw, &goesh, &jne}) {
        st->siteHome = home;
        st->pageHtml = text;
        st->init();
        for (const QString& image : std::as_const(st->contentImages))
            (void)st->imageIndex(st->completedImage(image));
        (void)st->siteAddress(selector);
    }
    // The loaded article drawn, and the page drawn as a pre-made article.
    VopaDetailDocument drawn;
    drawn.render(jbedu);
    jbedu.contentHtml = text;
    drawn.render(jbedu);
    for (const QString& name : std::as_const(goesh.attachmentNames))
        (void)_CommonDetailPageState::cleanFileName(name);
    // The goehs and goesh readers over the same page.
    const QDate today(2026, 12, 16);
    (void)goehsListRows(text, today);
    (void)goehsPreBakedContent(text, home);
    (void)goehsUploadCall(text);
    (void)goeshListRows(text, home, today);
    // The jne reader's list, article and calendar rules, and its cookie split.
    (void)MokpoJoongangCrawler::parseList(text, MokpoJoongangCrawler::Board::notice);
    (void)MokpoJoongangCrawler::parseArticle(text, MokpoJoongangCrawler::Board::newsletter, selector);
    (void)MokpoJoongangCrawler::parseCalendar(text, 2026, 12);
    try {
        (void)MokpoJoongangCrawler::readSetCookies({text.toUtf8()}, {});
    } catch (const std::runtime_error&) {
    }
    const auto styles = VopaDetailPageState::_parseInlineStyles(selector);
    (void)VopaDetailPageState::styleSize(styles);
    (void)VopaDetailPageState::_parseColor(selector);
    return 0;
}
