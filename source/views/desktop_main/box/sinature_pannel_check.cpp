/*
 * Decides whether signature SVG text may be drawn, with no drawing code of its own.
 * isDrawableSignatureSvg() reads the text as a stream of XML tokens and stops at the first one
 * that is not allowed; the helpers test element names and url(...) targets, and refuse() logs the
 * reason and returns false. Nothing is kept between calls.
 */
#include "views/desktop_main/box/sinature_pannel_check.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

#include <QXmlStreamReader>

namespace sinature_pannel {
namespace {

bool refuse(const QString& why) {
    zorvDebugPrint(why, QStringLiteral("signature not drawn:"));
    return false;
}

// Every url(...) in the text points inside the document ("#id").
bool urlsStayInside(QStringView text) {
    // Several references in one value are all tested, because the search goes on from where the
    // last one stopped: "url(#a) url(b)" fails at its second reference.
    qsizetype at = 0;
    while ((at = text.indexOf(u"url(", at, Qt::CaseInsensitive)) >= 0) {
        at += 4;
        while (at < text.size() && (text[at].isSpace() || text[at] == u'"' || text[at] == u'\''))
            ++at;
        if (at >= text.size() || text[at] != u'#')
            return false;
    }
    return true;
}

bool isForbiddenElement(QStringView name) {
    return name.compare(u"image", Qt::CaseInsensitive) == 0 || name.compare(u"script", Qt::CaseInsensitive) == 0 ||
           name.compare(u"foreignObject", Qt::CaseInsensitive) == 0;
}

} // namespace

// The size limit is checked on the UTF-8 bytes before parsing starts, so an oversized text costs
// no XML work.
bool isDrawableSignatureSvg(const QString& svg) {
    const QByteArray bytes = svg.toUtf8();
    if (bytes.isEmpty())
        return refuse(QStringLiteral("empty"));
    if (bytes.size() > kMaxSignatureSvgBytes)
        return refuse(QStringLiteral("%1 bytes").arg(bytes.size()));
    QXmlStreamReader xml(bytes);
    bool sawRoot = false;
    bool inStyle = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return refuse(QStringLiteral("DOCTYPE"));
        case QXmlStreamReader::EntityReference:
            return refuse(QStringLiteral("entity reference"));
        case QXmlStreamReader::ProcessingInstruction:
            // xml-stylesheet would fetch a style sheet from elsewhere.
            return refuse(QStringLiteral("processing instruction"));
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (!sawRoot && name != u"svg")
                return refuse(QStringLiteral("root element ") + name.toString());
            sawRoot = true;
            if (isForbiddenElement(name))
                return refuse(QStringLiteral("<") + name.toString() + QStringLiteral(">"));
            inStyle = name == u"style";
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const QStringView value = attribute.value();
                // The prefix is not part of name(), so xlink:href falls under this test. Blanks
                // before the '#' are allowed.
                if (attribute.name() == u"href" && !value.trimmed().startsWith(u'#'))
                    return refuse(QStringLiteral("reference ") + value.toString());
                if (!urlsStayInside(value))
                    return refuse(QStringLiteral("url ") + value.toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            inStyle = false;
            break;
        case QXmlStreamReader::Characters:
            // An @import with a quoted name contains no url(, so it needs its own test.
            if (inStyle && (xml.text().contains(u"@import", Qt::CaseInsensitive) || !urlsStayInside(xml.text())))
                return refuse(QStringLiteral("style sheet reference"));
            break;
        default:
            break;
        }
    }
    // Malformed XML ends the loop without a refusal, so the error is turned into one here.
    if (xml.hasError())
        return refuse(xml.errorString());
    if (!sawRoot)
        return refuse(QStringLiteral("no svg element"));
    return true;
}

} // namespace sinature_pannel
