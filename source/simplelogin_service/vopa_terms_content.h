#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// The terms pages of the product's web site: the address of each page and the text block cut out of
// the site's layout.
namespace vopa_terms_content {

enum class Page { provision, privacy };

// On the web site of the settings; invalid when the setting is not an https address.
QUrl pageUrl(Page page);

// The inner HTML of the first element with id "ctt_con" inside the element with id "sub_div";
// none when the document holds no such element.
std::optional<QString> extractContent(const QByteArray& html);

// Fetches and cuts the page. The terms page falls back to the error text and the privacy page to the
// whole reply when the block is missing.
QCoro::Task<QString> load(Page page);

inline const QString errorText = QStringLiteral("Error: Unable to load content");

} // namespace vopa_terms_content
