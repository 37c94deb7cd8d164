// The preview page reader and the charset decoder over arbitrary bytes: the first line is taken as
// a content-type header, the rest as the body.
#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_data_web.h"

#include <QLocale>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);

    const std::optional<QLocale> locale =
        size % 3 == 0 ? std::optional<QLocale>(QLocale(QLocale::Korean, QLocale::SouthKorea))
                      : (size % 3 == 1 ? std::optional<QLocale>() : std::optional<QLocale>(QLocale(QLocale::Japanese, QLocale::Japan)));
    const QString charset = pageCharset(contentType, body, locale);
    const QString text = decodeBody(body, charset);
    // Both decoders on every input, whatever the header says.
    (void)decodeBody(body, QStringLiteral("euc-kr"));

    VopaPreviewPage page;
    readPreviewHtml(text, page);
    (void)formatURL(page.image, page.homepage);
    (void)isURL(page.title);
    (void)extractURLs(page.description);
    return 0;
}
