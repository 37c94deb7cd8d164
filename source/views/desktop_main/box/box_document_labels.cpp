/*
 * Answers a label request from a small Korean table when the current language is "ko", and passes
 * whatever the table does not settle to the shared lookup.
 */
#include "views/desktop_main/box/box_document_labels.h"

#include "lib_data/vopa_localization.h"

#include <QHash>

QString boxViewLabel(const QString& key) {
    // Built once, on the first call in whatever language, and only read afterwards.
    static const QHash<QString, QString> korean{
        {QStringLiteral("waiting_message"), QStringLiteral("잠시만 기다려주세요.")},
        {QStringLiteral("creation_date"), QStringLiteral("생성일")},
        {QStringLiteral("modification_date"), QStringLiteral("수정일")},
        {QStringLiteral("creator"), QStringLiteral("만든이")},
        {QStringLiteral("select_input_view"), QStringLiteral("선택 입력 보기")},
        {QStringLiteral("title_input"), QStringLiteral("제목 입력...")},
        {QStringLiteral("content_input"), QStringLiteral("내용 입력...")},
        {QStringLiteral("no_content"), QStringLiteral("내용 없음...")},
        {QStringLiteral("public_chatlist"), QStringLiteral("우리의 방")},
        {QStringLiteral("personal_chatlist"), QStringLiteral("나만의 방")},
    };
    // The language is read on each call, so a label fetched before a language switch must be
    // fetched again.
    if (currentLangCode() == QLatin1String("ko")) {
        const auto it = korean.constFind(key);
        if (it != korean.constEnd())
            return *it;
    }
    // Also reached in Korean when the key is not in the table; "creator" under another language
    // skips the table and lands here too.
    return getLocalizedLabel(key);
}
