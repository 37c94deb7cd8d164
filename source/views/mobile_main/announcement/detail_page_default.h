#pragma once

#include "views/mobile_main/announcement/detail_page_view.h"

#include <nlohmann/json.hpp>

#include <optional>

// jbedu articles.
class _DetailPageState : public VopaDetailPageState {
    Q_OBJECT
public:
    using VopaDetailPageState::VopaDetailPageState;
    void init() override;
    double boldFactor() const override { return 1.025; }
    QString inlineImageAddress(const QString& src) const override;
    QString columnImageAddress(const QString& entry) const override { return siteHome + entry; }
    Fit columnFit() const override { return Fit::cover; }
    bool columnZoomButton() const override { return false; }
    bool viewerOnPress() const override { return true; }
    QList<nlohmann::ordered_json> viewerItems(const QStringList& images) const override;
    QString completedImage(const QString& src) const override { return siteHome + src; }
    void openAttachment(int index) override;
};

class DetailPage : public VopaDetailPageView {
    Q_OBJECT
public:
    DetailPage(QString groupCode, QString boardLabel, QString articleUrl, QString siteHome, QString pageHtml,
               QWidget* parent = nullptr);
    _DetailPageState* state() const { return static_cast<_DetailPageState*>(pageState()); }
};

// goehs_as, goeas and goesh articles: from the pre-parsed content when given, else from the page.
class _CommonDetailPageState : public VopaDetailPageState {
    Q_OBJECT
public:
    using VopaDetailPageState::VopaDetailPageState;
    QString rowTitle;
    std::optional<nlohmann::ordered_json> preBakedContent;

    void fillContent() override;
    void init() override;
    bool notoSans() const override { return false; }
    QString inlineImageAddress(const QString& src) const override;
    bool viewerCachedFile() const override { return false; }
    QString completedImage(const QString& src) const override { return detailCompleted(siteHome, src); }
    bool logsTextSize() const override { return true; }
    void openAttachment(int index) override;

    // One attachment name without its size in parentheses.
    static QString cleanFileName(const QString& name);
};

class CommonDetailPage : public VopaDetailPageView {
    Q_OBJECT
public:
    CommonDetailPage(QString pageHtml, QString rowTitle, QString articleUrl, QString groupCode, QString siteHome,
                     QString boardLabel, std::optional<nlohmann::ordered_json> preBakedContent = std::nullopt,
                     QWidget* parent = nullptr);
    _CommonDetailPageState* state() const { return static_cast<_CommonDetailPageState*>(pageState()); }
};

// The opening shared by the classes that hand a failed system opening to the cached download.
void detailOpenWithFallback(QPointer<VopaDetailPageState> state, QString address, QString name, bool logged);
// An http or https address with a host: the only kind a page fetches or hands on.
bool detailWebAddress(const QString& address);
// Starts a page task without waiting for it; what it throws goes to the debug log.
void detailDetach(QCoro::Task<void> task, const char* what);
// The PDF viewer information of an attachment name.
nlohmann::ordered_json detailPdfInformation(const QString& name);
