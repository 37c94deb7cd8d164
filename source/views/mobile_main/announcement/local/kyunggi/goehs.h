#pragma once

#include "library_widgets/lib_vopa_data_web/lib_vopa_site_client.h"
#include "views/mobile_main/announcement/view_vopa_announcement_collection_state.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The goehs_as and goeas sites: both boards from one form-posted list address (the form names the
// board and the page), articles from one form-posted article address, attachments announced in
// the upload control's script calls.

// The rows of a list page ("div.BD_list tbody tr"); none when every row is one that cannot be read
// (no title link, or fewer than five cells). Rows without a number cell are left out but keep
// their place in "seq".
std::optional<QList<nlohmann::ordered_json>> goehsListRows(const QString& html, const QDate& today);
// New by the eight-digit yyyyMMdd difference (at most 2), or a time of day.
bool goehsIsNew(const std::optional<QString>& date, const QDate& today);
// The value of a labelled cell: the part after the label's last occurrence, trimmed.
QString goehsLabelled(const QString& cellText, const QString& label);

// The 17 fields of an article post: the board from the list form, the article's serial number.
VopaFormFields goehsArticleForm(const nlohmann::ordered_json& listForm, const QString& link);
// The headers of an article post: the board's article headers in their order, the Referer the
// article's own address.
VopaHeaderList goehsArticleHeaders(const nlohmann::ordered_json& articleHeaders, const QString& articleUrl);

// The six pieces of the first upload call of a script text (file id, name, path, size, key, upload
// id); none when the script has no call after its first character or the call has fewer pieces.
std::optional<QStringList> goehsUploadCall(const QString& script);
// The content of an article page as the detail page takes it: none without "div.bbsV_cont".
// Images without src, attachments whose call does not read and addresses off the site are left
// out; a page without "div.subContent_body" has no attachments.
std::optional<nlohmann::ordered_json> goehsPreBakedContent(const QString& html, const QString& hurl);

// One list page of a board. The page number is written into the board's list form of `config`
// before anything is sent; the result carries copies of the configuration's maps.
QCoro::Task<std::optional<BoardReaderResult>> announcement_notice_goehs_as(nlohmann::ordered_json& config, int page);
QCoro::Task<std::optional<BoardReaderResult>> announcement_newsletter_goehs_as(nlohmann::ordered_json& config, int page);
