/*
 * Cuts the document code out of the address and awaits the server's extraction for it, sending no
 * request without a code.
 */
#include "utils/parser_pdf.h"

#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/provider/vopa_interface_provider.h"

QCoro::Task<QString> extractPdfTextFromTesu(QString address) {
    const qsizetype at = address.lastIndexOf(QStringLiteral("code="));
    // The 5 skips "code=" itself; the rest is taken whole, so "?code=A1" gives "A1".
    const QString code = at < 0 ? QString() : address.mid(at + 5);
    if (code.isEmpty())
        co_return QString();
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString usercode = central.currentUser ? central.currentUser->userCode : QString();
    const std::optional<QString> text = co_await HttpHelper().pdfPageExtract(code, usercode);
    // A missing result and blank text both end up empty.
    co_return text ? text->trimmed() : QString();
}
