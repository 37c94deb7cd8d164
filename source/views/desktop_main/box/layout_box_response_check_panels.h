#pragma once

#include "models/model_user.h"
#include "views/desktop_main/box/custom_bar_chart.h"
#include "views/desktop_main/box/layout_box_response_check_view_state.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>

class BOX_INTERFACE_PROVIDER;
class VOPA_INTERFACE_PROVIDER;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// ---- the status counts and their chart, without a screen

// How many responses there are and how many of them are answered ("DONE"), being written ("WORKING")
// and not yet opened ("UNREAD"); other states count only in the total.
struct ResponseStatusCounts {
    int total = 0;
    int answered = 0;
    int writing = 0;
    int notReceived = 0;
};
ResponseStatusCounts responseStatusCounts(const QList<BoxUserResponsePtr>& responses);
// The four columns: all, answered, being written, not received; every share is not a number when there
// are no responses.
QList<ChartData> responseStatusChart(const ResponseStatusCounts& counts);
// The status section stands on the desktop and on iPadOS always, on other phones only upright with
// responses.
bool responseCheckShowsStatusSection(ResponseCheckPlatform platform, bool hasResponses, bool isLandscape);

// ---- the panels over the check screen's state; each follows the state's `changed()`

// The receivers by tab, each opening a receiver's responses on a double tap, and the status section
// with its chart. 331 wide.
QWidget* buildTargetTreePanel(LayoutBoxResponseCheckViewState& state, QWidget* parent = nullptr);
// "상세 정보" with the document's form once a page is open. 331 wide.
QWidget* buildPropertiesPanel(LayoutBoxResponseCheckViewState& state, QWidget* parent = nullptr);
// The staff picker of the next approver, one choice. 331 wide.
QWidget* buildAPPROVALTargetTreePanel(LayoutBoxResponseCheckViewState& state, QWidget* parent = nullptr);
// The response information panel of the shown response, following `currentResponse`.
QWidget* buildResponseInformationPanel(LayoutBoxResponseCheckViewState& state, QWidget* parent = nullptr);

// The collapsible section naming the shown response: "[responder] title", author, submission time and
// the current document's description. Refreshed on every store notice.
class BoxResponseInformationWidget : public QWidget {
    Q_OBJECT
public:
    // The two flags are kept for the callers; the panel does not read them.
    BoxResponseInformationWidget(QSizeF constraints, bool flag1, bool flag2, BoxUserResponsePtr response,
                                 BOX_INTERFACE_PROVIDER& store, VOPA_INTERFACE_PROVIDER& central,
                                 QWidget* parent = nullptr);
    ~BoxResponseInformationWidget() override;

    void setResponse(BoxUserResponsePtr response);
    const BoxUserResponsePtr& response() const { return m_response; }
    void refresh(bool redraw = true);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool on);

    // The values as last computed.
    const QString& titleText() const { return m_titleText; }
    const QString& responderName() const { return m_responderName; }
    const QString& submissionDateText() const { return m_submissionDate; }
    // Whether the description is drawn as markdown.
    bool descriptionIsMarkdown() const { return m_markdown; }

private:
    void build();

    QSizeF m_constraints;
    BoxUserResponsePtr m_response;
    QPointer<BOX_INTERFACE_PROVIDER> m_store;
    VOPA_INTERFACE_PROVIDER& m_central;
    QString m_titleText;
    UserPtr m_responder;
    QString m_responderName;
    QString m_submissionDate;
    bool m_expanded = false;
    bool m_markdown = false;
    QPushButton* m_header = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QMetaObject::Connection m_listener;
};
