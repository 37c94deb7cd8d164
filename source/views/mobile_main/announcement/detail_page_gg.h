/*
 * Declares the page and state for articles whose attachments arrive as records instead of links in
 * the HTML. The page's constructor puts the records into the state, init() derives names and paths
 * from them, and openAttachment() uses those by index.
 */
#pragma once

#include "views/mobile_main/announcement/detail_page_view.h"

#include <QMap>

// goesw articles: the page and the attachment records of the article.
class _GGDetailPageState : public VopaDetailPageState {
    Q_OBJECT
public:
    using VopaDetailPageState::VopaDetailPageState;
    // Read by downloadPath() under the keys fileId, fileSn, fileName, fileSize and fileUrl.
    QList<QMap<QString, QString>> attachmentRecords;

    void init() override;
    double boldFactor() const override { return 1.025; }
    QString inlineImageAddress(const QString& src) const override { return src; }
    Fit columnFit() const override { return Fit::cover; }
    bool columnZoomButton() const override { return false; }
    void openAttachment(int index) override;

    // The download path of one attachment record.
    static QString downloadPath(const QMap<QString, QString>& record);
};

class GGDetailPage : public VopaDetailPageView {
    Q_OBJECT
public:
    GGDetailPage(QString groupCode, QString boardLabel, QString articleUrl, QString siteHome, QString pageHtml,
                 QList<QMap<QString, QString>> attachmentRecords, QWidget* parent = nullptr);
    _GGDetailPageState* state() const { return static_cast<_GGDetailPageState*>(pageState()); }
};
