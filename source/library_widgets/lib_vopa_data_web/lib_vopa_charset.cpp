#include "library_widgets/lib_vopa_data_web/lib_vopa_charset.h"


#include "lib_data/vopa_localization.h"
#include "library_widgets/lib_vopa_data_web/lib_vopa_web_fetch.h"

#include <QRegularExpression>
#include <QStringDecoder>

QString getCharset(const QByteArray& contentType, const std::optional<QLocale>& windowLocale) {
    if (!contentType.isEmpty()) {
        static const QRegularExpression pattern(QStringLiteral("charset=([^;]*)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(contentType));
        if (m.hasMatch()) {
            QString name = m.captured(1).trimmed().toLower();
            // charset="euc-kr" is as valid as charset=euc-kr.
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2).trimmed();
            if (!name.isEmpty())
                return name;
        }
    }
    if (windowLocale) {
        const QString tag = windowLocale->name().toLower(); // "ko_kr"
        if (tag == QLatin1String("ko_kr"))
            return QStringLiteral("euc-kr");
        if (tag == QLatin1String("ja_jp"))
            return QStringLiteral("shift_jis");
    }
    return QStringLiteral("utf-8");
}

QString getCharset(const VopaFetchResult& reply) {
    return getCharset(reply.header("content-type"), cachedWindowLocale());
}

QString decodeBody(const QByteArray& bytes, const QString& charset) {
    if (charset.toLower() == QLatin1String("euc-kr")) {
        // ICU's "cp949" is IBM's table; the Windows code page (unified Hangul) is "windows-949".
        QStringDecoder cp949("windows-949", QStringDecoder::Flag::Stateless);
        if (cp949.isValid()) {
            QString text = cp949.decode(bytes);
            if (!cp949.hasError())
                return text;
        }
    } else {
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = strict.decode(bytes);
        if (!strict.hasError())
            return text;
    }
    QStringDecoder lenient(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return lenient.decode(bytes);
}
