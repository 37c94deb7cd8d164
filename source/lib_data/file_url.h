#pragma once

#include <QString>
#include <QStringView>

// Addresses of the files that the service's server hands out: `/getimage` and `/getfile` on the API
// base ("https://" + service host + ":" + API port). Codes are percent-encoded, so a stored file name can
// never add or change a query item.
namespace file_url {

QString apiBase();

// "/getimage?type=<type>&code=<code>"
QString imageUrl(QStringView type, QStringView code);
// "/getimage?usercode=<usercode>&type=<type>&code=<code>", the form a viewer of chat images asks for.
QString viewerImageUrl(QStringView usercode, QStringView type, QStringView code);
// "/getfile?type=attachment&content_type=<kind>&code=<code>"
QString attachmentUrl(QStringView kind, QStringView code);

// The code an address carries: the text after its last "=" (the whole text when it has none).
QString codeAfterLastEquals(QStringView url);
// The text after the last "&code=" (the whole text when it has none).
QString codeAfterLastCodeItem(QStringView url);

} // namespace file_url
