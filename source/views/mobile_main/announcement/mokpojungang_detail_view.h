/*
 * Declares the state and the page widget for one kind of article. The page's constructor hands the
 * crawled values to a new state, whose overrides adapt the shared detail page to this site,
 * chiefly in completing addresses, following the link and downloading attachments.
 */
#pragma once

#include "views/mobile_main/announcement/detail_page_view.h"

// jne articles: the crawler's detail record and the site session's cookies, which the
// attachment downloads need.
class _MokPoJungangCommonDetailPageState : public VopaDetailPageState {
    Q_OBJECT
public:
    using VopaDetailPageState::VopaDetailPageState;
    // Paired by index with attachmentLinks: label i names the file behind link i.
    QStringList attachmentLabels;
    QStringList attachmentLinks;
    QString rowTitle;
    QString contentUrl;
    QString articleContent;
    // Sent together with wafCookie on attachment downloads; when both are empty, no Cookie header
    // is added.
    QString sessionCookie;
    QString wafCookie;

    void init() override;
    bool notoSans() const override { return false; }
    QString inlineImageAddress(const QString& src) const override;
    QColor inlineZoomCircle() const override { return QColor::fromRgba(0x50000000); }
    QString linkTarget() const override { return contentUrl; }
    bool viewerCachedFile() const override { return false; }
    QString completedImage(const QString& src) const override { return detailCompleted(siteHome, src); }
    bool logsTextSize() const override { return true; }
    void openAttachment(int index) override;
    bool openLink() override;

    QCoro::Task<void> _downloadFile(QString address, QString name);
    // The snack text of a refused download.
    static QString failureText(int status);
};

class MokPoJungangCommonDetailPage : public VopaDetailPageView {
    Q_OBJECT
public:
    MokPoJungangCommonDetailPage(QStringList attachmentLabels, QStringList attachmentLinks, QString rowTitle,
                                 QString contentUrl, QString articleContent, QString groupCode, QString siteHome,
                                 QString sessionCookie, QString boardLabel, QString wafCookie,
                                 QWidget* parent = nullptr);
    // The unchecked cast holds because the constructor always passes this state type to the base.
    _MokPoJungangCommonDetailPageState* state() const {
        return static_cast<_MokPoJungangCommonDetailPageState*>(pageState());
    }
};
