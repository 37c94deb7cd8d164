/*
 * Adapts the shared announcement detail page to one kind of article: the state overrides setup,
 * inline image addresses and attachment opening, and the view returns that state with its own
 * type.
 */
#pragma once

#include "views/mobile_main/announcement/detail_page_view.h"

// icems articles.
class _ICEMS_DetailPageState : public VopaDetailPageState {
    Q_OBJECT
public:
    using VopaDetailPageState::VopaDetailPageState;
    void init() override;
    bool nfcSpans() const override { return true; }
    QString inlineImageAddress(const QString& src) const override;
    void openAttachment(int index) override;
};

class ICEMS_DetailPage : public VopaDetailPageView {
    Q_OBJECT
public:
    ICEMS_DetailPage(QString groupCode, QString boardLabel, QString articleUrl, QString siteHome, QString pageHtml,
                     QWidget* parent = nullptr);
    // The unchecked cast holds only while this page is built with an _ICEMS_DetailPageState.
    _ICEMS_DetailPageState* state() const { return static_cast<_ICEMS_DetailPageState*>(pageState()); }
};
