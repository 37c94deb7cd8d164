/*
 * Builds the side panels of the response check screen: the receiver tree with its status chart,
 * the document properties, the next-approver picker and the response details. The panels are fed
 * from one LayoutBoxResponseCheckViewState, which they hold through guarded pointers because
 * either side may be destroyed first. The receiver, properties and response panels listen to
 * changed() and pull fresh values from the state, while the picker writes its choice back and
 * calls refresh(). The status figures run from the box's response list through
 * responseStatusCounts() to responseStatusChart(). BoxResponseInformationWidget also listens to
 * the store, and computes its texts in refresh() before build() draws them.
 */
#include "views/desktop_main/box/layout_box_response_check_panels.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "library_widgets/vopaMarkDown.h"
#include "views/desktop_main/box/RtreeModule/BoxReceiversChatroomTreeView.h"
#include "views/desktop_main/box/RtreeModule/BoxReceiversPersonTreeView.h"
#include "views/desktop_main/box/box_document_information_form.h"
#include "views/desktop_main/box/box_friendList.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <optional>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// A minimum for the receiver panel, which may grow wider, but a fixed width for the properties and
// approver panels. The document form is also built to this width.
constexpr int kPanelWidth = 331;
constexpr int kHeaderHeight = 44;
constexpr int kChartHeight = 256;
const QColor kDarkGrey(0x42, 0x42, 0x42);

// Keys are read as Latin-1, so they must stay plain ASCII identifiers; translated text does not
// belong here.
QString label(const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); }

// The receiver tabs as the screen names them, or in the window's language.
bool offers(const QStringList& labels, const QString& korean, const char* key) {
    // The comparison is on the exact text, so a tab label that is neither the Korean wording nor
    // the current translation gets no page.
    return labels.contains(korean) || labels.contains(label(key));
}

bool subWindowOf(const LayoutBoxResponseCheckViewState& state) {
    // A value set in the inputs wins, even when it is false; the interface flag counts only when
    // the input is unset. The argument of value_or() is evaluated in either case, so the null test
    // on VOPA_INTERFACE has to stay. With neither source the answer is false.
    return state.inputs().subWindow.value_or(state.VOPA_INTERFACE && state.VOPA_INTERFACE->isSubWindow);
}

void paintWhite(QWidget* w) {
    // A plain child QWidget does not fill its own background, so without this flag the palette
    // colour set below would not show.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
}

// The screen's bottom bar, empty: light grey, 32 high.
QWidget* emptyBottomBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("responseCheckPanelBottomBar"));
    bar->setFixedHeight(32);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    bar->setPalette(pal);
    return bar;
}

// The 44-high header with the receiver tabs, aligned to the bottom left.
QWidget* treeTabHeader(const LayoutBoxResponseCheckViewState& state, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("responseCheckTreeTabHeader"));
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QVBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The bar works on the state's own tab controller. A tab click therefore reaches the page
    // stack through the controller's indexChanged signal, and this header needs no link to the
    // pages.
    QWidget* bar = buildCustomTabBar(state.treeTabLabels, state._treeTabController, 12, std::nullopt, header);
    bar->setObjectName(QStringLiteral("responseCheckTreeTabs"));
    row->addWidget(bar, 0, Qt::AlignLeft | Qt::AlignBottom);
    return header;
}

// A small column chart for the section title.
QPixmap barChartGlyph(const QColor& color) {
    // The colour is part of the cache key, for example "responseCheckBarChart_#424242", so two
    // colours do not share a pixmap. Anything else that is made variable in the drawing must go
    // into the key as well.
    return vopaCachedDrawing(QStringLiteral("responseCheckBarChart_") + color.name(), QSize(18, 18), 2.0,
                             [color](QPainter& p) {
                                 p.setRenderHint(QPainter::Antialiasing);
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(color);
                                 // The three bars stand on one base line at y = 16 (9 + 7, 3 + 13,
                                 // 6 + 10) and leave 2 free at the left and right of the 18-wide
                                 // glyph. Changing a bar's top means changing its height by the
                                 // same amount.
                                 p.drawRoundedRect(QRectF(2, 9, 3.5, 7), 1, 1);
                                 p.drawRoundedRect(QRectF(7.25, 3, 3.5, 13), 1, 1);
                                 p.drawRoundedRect(QRectF(12.5, 6, 3.5, 10), 1, 1);
                             });
}

// The words of the empty area of the properties panel, faint in its bottom-right corner.
class PropertiesWatermark : public QWidget {
public:
    explicit PropertiesWatermark(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("responseCheckPropertiesWatermark"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(vopaFont(24));
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        // The rectangle is pulled in by 12 on the right and 8 at the bottom, so the aligned text
        // keeps that distance from the corner.
        p.drawText(rect().adjusted(0, 0, -12, -8), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("properties"));
    }
};

// ---- the receiver and status panel

class TargetTreePanel : public QWidget {
public:
    // Widgets are created first, then changed() is connected, and sync() runs last, because it
    // uses the page stack, section, chart and arrow without null tests.
    TargetTreePanel(LayoutBoxResponseCheckViewState& state, QWidget* parent) : QWidget(parent), m_state(&state) {
        setObjectName(QStringLiteral("responseCheckReceivers"));
        paintWhite(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (!state.treeTabLabels.isEmpty())
            column->addWidget(treeTabHeader(state, this));
        column->addWidget(VopaDivider::divider_h1wgrey25_forever(this));

        m_pages = new QStackedWidget(this);
        m_pages->setObjectName(QStringLiteral("responseCheckTreePages"));
        // The tree views keep the callback below, so it holds a guarded pointer and does nothing
        // once the state is gone.
        QPointer<LayoutBoxResponseCheckViewState> weak(&state);
        const OpenBoxResponses open = [weak](QList<BoxUserResponsePtr> responses) {
            if (weak)
                vopaSignalDetach(weak->openBoxUserResponse(std::move(responses)), "openBoxUserResponse", zorvDebugPrint);
        };
        const BoxMainPtr box = state.inputs().box;
        // The views take both providers by reference, so neither may be null here. If one is
        // missing the stack stays empty, its count is 0, and the range checks on the tab index
        // ignore every tab change.
        if (state.ADCP && state.BOX_INTERFACE) {
            // The pages in fixed order, each only when its label is offered.
            if (offers(state.treeTabLabels, QStringLiteral("우리의 방"), "public_chatlist"))
                m_pages->addWidget(new BoxReceiversChatroomTreeView(VOPAROOMTYPE::public_, box, open, *state.ADCP,
                                                                    *state.BOX_INTERFACE, m_pages));
            if (offers(state.treeTabLabels, QStringLiteral("나만의 방"), "personal_chatlist"))
                m_pages->addWidget(new BoxReceiversChatroomTreeView(VOPAROOMTYPE::personal, box, open, *state.ADCP,
                                                                    *state.BOX_INTERFACE, m_pages));
            // Page numbers follow from which pages were added before: with only the personal and
            // friend labels offered, personal is page 0 and friend is page 1. The tab index is
            // used directly as the page index, so the labels must come in this same order.
            if (offers(state.treeTabLabels, QStringLiteral("친구"), "friend"))
                m_pages->addWidget(new BoxReceiversPersonTreeView(box, open, *state.ADCP, m_pages));
        }
        column->addWidget(m_pages, 1);
        if (state._treeTabController)
            connect(state._treeTabController, &VopaTabController::indexChanged, this, [this](int index) {
                // There can be more tabs than pages; an index without a page leaves the current
                // page standing.
                if (index >= 0 && index < m_pages->count())
                    m_pages->setCurrentIndex(index);
            });

        m_sectionDivider = VopaDivider::divider_h1wgrey25_forever(this);
        column->addWidget(m_sectionDivider);
        m_section = new QWidget(this);
        m_section->setObjectName(QStringLiteral("responseCheckStatusSection"));
        auto* section = new QVBoxLayout(m_section);
        section->setContentsMargins(0, 0, 0, 0);
        section->setSpacing(0);
        m_sectionHeader = new QPushButton(m_section);
        m_sectionHeader->setObjectName(QStringLiteral("responseCheckStatusHeader"));
        m_sectionHeader->setFlat(true);
        m_sectionHeader->setFixedHeight(44);
        m_sectionHeader->setCursor(Qt::PointingHandCursor);
        m_sectionHeader->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
        auto* headerRow = new QHBoxLayout(m_sectionHeader);
        headerRow->setContentsMargins(12, 0, 12, 0);
        headerRow->setSpacing(6);
        auto* glyph = new QLabel(m_sectionHeader);
        glyph->setPixmap(barChartGlyph(kDarkGrey));
        headerRow->addWidget(glyph);
        auto* title = new QLabel(label("receive_and_response_status_label"), m_sectionHeader);
        title->setObjectName(QStringLiteral("responseCheckStatusTitle"));
        title->setFont(vopaFont(13, QFont::DemiBold));
        headerRow->addWidget(title, 1);
        m_arrow = new QLabel(m_sectionHeader);
        m_arrow->setObjectName(QStringLiteral("responseCheckStatusArrow"));
        headerRow->addWidget(m_arrow);
        // The labels lie on top of the button and would take the clicks meant for it, so they let
        // mouse events through.
        for (QLabel* l : {glyph, title, m_arrow})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_sectionHeader, &QPushButton::clicked, this, [this] {
            if (!m_state)
                return;
            // The flag lives in the shared state, not in this panel, so it outlasts the panel.
            // sync() applies it here at once, and refresh() is called on the state afterwards.
            m_state->showChart = !m_state->showChart;
            sync();
            m_state->refresh();
        });
        section->addWidget(m_sectionHeader);
        m_chartArea = new QScrollArea(m_section);
        m_chartArea->setObjectName(QStringLiteral("responseCheckChartArea"));
        m_chartArea->setFixedHeight(kChartHeight);
        m_chartArea->setFrameShape(QFrame::NoFrame);
        // The chart is stretched to the viewport, but not below its minimum height, which is taken
        // from its size hint. Without that minimum a resizable scroll area could squeeze the chart
        // instead of scrolling it.
        m_chartArea->setWidgetResizable(true);
        m_chartArea->setAlignment(Qt::AlignCenter);
        m_chart = new CustomBarChart({}, false);
        m_chart->setMinimumHeight(m_chart->sizeHint().height());
        // The scroll area takes ownership here, which is why the chart is created without a
        // parent.
        m_chartArea->setWidget(m_chart);
        section->addWidget(m_chartArea);
        column->addWidget(m_section);
        column->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
        if (subWindowOf(state))
            column->addWidget(emptyBottomBar(this));
        setMinimumWidth(kPanelWidth);
        connect(&state, &LayoutBoxResponseCheckViewState::changed, this, [this] { sync(); });
        sync();
    }

private:
    // The counts are taken anew at each build, so a pool update moves the bars.
    void sync() {
        if (!m_state)
            return;
        // A missing box is treated as an empty response list, so the counts fall to zero and the
        // panel still draws.
        const BoxMainPtr box = m_state->inputs().box;
        const ResponseStatusCounts counts =
            responseStatusCounts(box ? box->responseList : QList<BoxUserResponsePtr>{});
        const bool hasResponses = counts.total > 0;
        // The divider depends only on there being responses, while the section also follows the
        // platform and orientation. On a desktop with no responses the section is shown and the
        // divider is not.
        m_sectionDivider->setVisible(hasResponses);
        m_section->setVisible(
            responseCheckShowsStatusSection(m_state->inputs().platform, hasResponses, m_state->isLandscape));
        m_chart->setData(responseStatusChart(counts));
        m_chartArea->setVisible(m_state->showChart);
        // The optional is empty at first and so differs from both true and false, which makes the
        // first sync() draw the arrow. After that the icon is rendered again only when the flag
        // has really changed.
        if (m_arrowShowsChart != m_state->showChart) {
            m_arrowShowsChart = m_state->showChart;
            // An open chart shows expand_more and a closed one expand_less, the reverse of the
            // arrow in BoxResponseInformationWidget.
            m_arrow->setPixmap(vopaTintedSvg(m_state->showChart ? QStringLiteral(":/icons/expand_more.svg")
                                                                : QStringLiteral(":/icons/expand_less.svg"),
                                             kDarkGrey, QSize(20, 20), 2.0));
        }
        // The controller may already stand on a later tab when the panel is built, before
        // indexChanged was connected, so the page is also taken from its current index here.
        if (m_state->_treeTabController) {
            const int index = m_state->_treeTabController->index();
            if (index >= 0 && index < m_pages->count())
                m_pages->setCurrentIndex(index);
        }
    }

    QPointer<LayoutBoxResponseCheckViewState> m_state;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_sectionDivider = nullptr;
    QWidget* m_section = nullptr;
    QPushButton* m_sectionHeader = nullptr;
    QLabel* m_arrow = nullptr;
    std::optional<bool> m_arrowShowsChart;
    QScrollArea* m_chartArea = nullptr;
    CustomBarChart* m_chart = nullptr;
};

// ---- the properties panel

class PropertiesPanel : public QWidget {
public:
    PropertiesPanel(LayoutBoxResponseCheckViewState& state, QWidget* parent) : QWidget(parent), m_state(&state) {
        setObjectName(QStringLiteral("responseCheckProperties"));
        paintWhite(this);
        setFixedWidth(kPanelWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* header = new QWidget(this);
        header->setFixedHeight(kHeaderHeight);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(10, 0, 10, 0);
        auto* title = new QLabel(label("detailed_info"), header);
        title->setObjectName(QStringLiteral("responseCheckPropertiesTitle"));
        title->setFont(vopaFont(12));
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        title->setPalette(pal);
        row->addWidget(title);
        row->addStretch(1);
        column->addWidget(header);
        column->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
        // Only the contents of this body are replaced by sync(); the header, dividers and bottom
        // bar around it are made once.
        m_body = new QWidget(this);
        m_bodyLayout = new QVBoxLayout(m_body);
        m_bodyLayout->setContentsMargins(0, 0, 0, 0);
        m_bodyLayout->setSpacing(0);
        column->addWidget(m_body, 1);
        column->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
        if (subWindowOf(state))
            column->addWidget(emptyBottomBar(this));
        connect(&state, &LayoutBoxResponseCheckViewState::changed, this, [this] { sync(); });
        sync();
    }

private:
    // The form stands once a page is open and is made again when the store's document is another object.
    void sync() {
        if (!m_state)
            return;
        const bool open = m_state->current_page.has_value();
        const BoxMain* document =
            m_state->BOX_INTERFACE && m_state->BOX_INTERFACE->boxDocument ? m_state->BOX_INTERFACE->boxDocument.get() : nullptr;
        // changed() also arrives for reasons that do not concern this panel. Leaving early keeps
        // the existing form, with whatever state its widgets hold, as long as the page is still
        // open and the document is the same object. Edits inside that object do not cause a
        // rebuild here.
        if (open == m_open && document == m_document)
            return;
        m_open = open;
        m_document = document;
        // Deleting a layout item does not delete its widget, so both are deleted, the widget first
        // because it is reached through the item. For a stretch item widget() is null, and
        // deleting null does nothing.
        while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // With no open page or no store there is no form to make; the stretch leaves the body
        // blank.
        if (!open || !m_state->BOX_INTERFACE) {
            m_bodyLayout->addStretch(1);
            return;
        }
        BoxDocumentInformationForm::Options options;
        options.isFromView = true;
        auto* form = new BoxDocumentInformationForm(QSizeF(kPanelWidth, height()), options, m_body,
                                                    m_state->BOX_INTERFACE, m_state->VOPA_INTERFACE);
        form->setObjectName(QStringLiteral("responseCheckDocumentForm"));
        m_bodyLayout->addWidget(form);
        m_bodyLayout->addWidget(VopaDivider::divider_h1wgrey25_forever(m_body));
        // The stretch factor of 1 hands the height left under the form to the watermark, whose
        // text then sits at the bottom of the panel.
        m_bodyLayout->addWidget(new PropertiesWatermark(m_body), 1);
        // Made after the panel was shown, so shown here rather than on the next pass of the loop.
        for (QWidget* w : m_body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->show();
    }

    QPointer<LayoutBoxResponseCheckViewState> m_state;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    bool m_open = false;
    // Kept only to compare identity with the store's current document. It does not own the object
    // and must not be dereferenced.
    const BoxMain* m_document = nullptr;
};

// ---- the next-approver panel

class ApprovalTargetPanel : public QWidget {
public:
    // The exclusion list is computed once, here. This panel does not connect to changed(), so it
    // has to be built again to take account of a new sequence, owner or user.
    ApprovalTargetPanel(LayoutBoxResponseCheckViewState& state, QWidget* parent) : QWidget(parent), m_state(&state) {
        setObjectName(QStringLiteral("responseCheckApprovalPanel"));
        paintWhite(this);
        setFixedWidth(kPanelWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (!state.treeTabLabels.isEmpty())
            column->addWidget(treeTabHeader(state, this));
        column->addWidget(VopaDivider::divider_h1wgrey25_forever(this));

        // Nobody already in the sequence, not the owner and not the approver.
        QStringList excluded;
        const BoxMainPtr box = state.inputs().box;
        if (box) {
            // Empty entries and the "UNDEFINED" placeholder name nobody and are left out. For the
            // sequence A1, UNDEFINED, empty, with owner B2 and current user C3, the list becomes
            // A1, B2, C3. A code may appear twice, for example when the owner is also in the
            // sequence. The const view keeps the loop from detaching the shared list.
            for (const QString& code : std::as_const(box->approvalSequence))
                if (!code.isEmpty() && code != QLatin1String("UNDEFINED"))
                    excluded << code;
            excluded << box->usercode;
        }
        const UserPtr me = state.VOPA_INTERFACE ? state.VOPA_INTERFACE->currentUser : nullptr;
        if (me)
            excluded << me->userCode;
        BoxShareToFriendOptions options;
        options.filteredUserTypeCodeList = {QStringLiteral("2"), QStringLiteral("3")};
        QPointer<LayoutBoxResponseCheckViewState> weak(&state);
        auto* pages = new QStackedWidget(this);
        // The callback captures the guarded state and not this panel, and onReport() is static, so
        // a report does not depend on the panel's members.
        m_picker = new BoxShareToFriendView(
            true, excluded, [weak](Json report) { onReport(weak, std::move(report)); },
            QStringLiteral("전달대상 선택"), false, true, options, pages);
        m_picker->setObjectName(QStringLiteral("responseCheckApproverPicker"));
        pages->addWidget(m_picker);
        column->addWidget(pages, 1);
        column->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
        column->addWidget(emptyBottomBar(this));
    }

private:
    // The pick becomes the one receiver selection record the approval reads.
    static void onReport(QPointer<LayoutBoxResponseCheckViewState> state, Json report) {
        // A report that is not an object, or has no "usercodes" array, is dropped and the earlier
        // selection stays. An empty array passes, and produces a record with an empty user list.
        if (!state || report.is_null() || !report.is_object())
            return;
        const auto codes = report.find("usercodes");
        if (codes == report.end() || !codes->is_array())
            return;
        const UserPtr me = state->VOPA_INTERFACE ? state->VOPA_INTERFACE->currentUser : nullptr;
        Json record = Json::object();
        // toStdString() gives UTF-8, which the JSON library expects for its strings. Without a
        // current user the group code is an empty string, not null.
        record["groupcode"] = me ? me->groupCode.toStdString() : std::string();
        record["roomcode"] = nullptr;
        record["checked"] = false;
        record["userlist"] = *codes;
        // The list is assigned, not appended to, so a new pick replaces the earlier one.
        if (state->ADCP)
            state->ADCP->currentSelectionRTreeNodes = {record};
        // The dump is a single line and keeps non-ASCII characters readable instead of escaping
        // them. It is written even when there is no ADCP to store the record in.
        zorvDebugPrint(QStringLiteral("ADCP.currentSelectionRTreeNodes: ") +
                       QString::fromStdString(Json::array({record}).dump(-1, ' ', false)));
        state->refresh();
    }

    QPointer<LayoutBoxResponseCheckViewState> m_state;
    BoxShareToFriendView* m_picker = nullptr;
};

} // namespace

// ---- counts

ResponseStatusCounts responseStatusCounts(const QList<BoxUserResponsePtr>& responses) {
    // Null entries are skipped before the total is raised. For DONE, DONE, WORKING, UNREAD, one
    // other status and one null the result is total 5, answered 2, writing 1 and not received 1,
    // so the three parts need not add up to the total.
    ResponseStatusCounts c;
    for (const BoxUserResponsePtr& r : responses) {
        if (!r)
            continue;
        ++c.total;
        if (r->status == QLatin1String("DONE"))
            ++c.answered;
        else if (r->status == QLatin1String("WORKING"))
            ++c.writing;
        else if (r->status == QLatin1String("UNREAD"))
            ++c.notReceived;
    }
    return c;
}

QList<ChartData> responseStatusChart(const ResponseStatusCounts& c) {
    // One response's share in percent. With 8 responses, 3 of them answered, the unit is 12.5 and
    // the answered column is 37.5, while the first column is always 100 for a non-empty list. With
    // none, the unit is NaN and zero times NaN stays NaN, so the chart must be able to take such
    // shares.
    const double unit = c.total > 0 ? 100.0 / c.total : std::numeric_limits<double>::quiet_NaN();
    return {{label("all"), c.total * unit, c.total, vopaArgb(0xFF2196F3)},
            {label("response"), c.answered * unit, c.answered, vopaArgb(0xFF8BC34A)},
            {label("writing"), c.writing * unit, c.writing, vopaArgb(0xFF009688)},
            {label("not_received"), c.notReceived * unit, c.notReceived, vopaArgb(0xFFF44336)}};
}

bool responseCheckShowsStatusSection(ResponseCheckPlatform platform, bool hasResponses, bool isLandscape) {
    // Off the phone the other two arguments do not matter. On a phone, 4 responses held upright
    // show the section, while the same 4 in landscape hide it.
    if (platform != ResponseCheckPlatform::phone)
        return true;
    return hasResponses && !isLandscape;
}

// As with the other build functions, the parent owns the returned widget; called without a parent,
// the caller does.
QWidget* buildTargetTreePanel(LayoutBoxResponseCheckViewState& state, QWidget* parent) {
    return new TargetTreePanel(state, parent);
}

QWidget* buildPropertiesPanel(LayoutBoxResponseCheckViewState& state, QWidget* parent) {
    return new PropertiesPanel(state, parent);
}

QWidget* buildAPPROVALTargetTreePanel(LayoutBoxResponseCheckViewState& state, QWidget* parent) {
    return new ApprovalTargetPanel(state, parent);
}

QWidget* buildResponseInformationPanel(LayoutBoxResponseCheckViewState& state, QWidget* parent) {
    // The widget takes both providers by reference, so it cannot be made without them. The blank
    // widget returned instead has no connection to the state and stays blank if the providers are
    // set later.
    if (!state.BOX_INTERFACE || !state.VOPA_INTERFACE)
        return new QWidget(parent);
    // Only the height is used later, to size the markdown view; the fallback of 600 gives a view
    // 240 high.
    const QSizeF constraints = state.frameConstraints.value_or(QSizeF(900, 600));
    auto* panel = new BoxResponseInformationWidget(constraints, true, false, state.currentResponse, *state.BOX_INTERFACE,
                                                   *state.VOPA_INTERFACE, parent);
    panel->setObjectName(QStringLiteral("responseCheckResponseInformation"));
    QPointer<LayoutBoxResponseCheckViewState> weak(&state);
    // The panel is the context object, so the connection ends with it and the captured raw pointer
    // is not used afterwards. Comparing the responses first avoids tearing down and rebuilding the
    // widgets on notices that leave the shown response unchanged.
    QObject::connect(&state, &LayoutBoxResponseCheckViewState::changed, panel, [panel, weak] {
        if (weak && weak->currentResponse != panel->response())
            panel->setResponse(weak->currentResponse);
    });
    return panel;
}

// ---- the response information panel

BoxResponseInformationWidget::BoxResponseInformationWidget(QSizeF constraints, bool, bool, BoxUserResponsePtr response,
                                                           BOX_INTERFACE_PROVIDER& store,
                                                           VOPA_INTERFACE_PROVIDER& central, QWidget* parent)
    : QWidget(parent), m_constraints(constraints), m_response(std::move(response)), m_store(&store),
      m_central(central) {
    setObjectName(QStringLiteral("boxResponseInformationWidget"));
    paintWhite(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QPushButton(this);
    m_header->setObjectName(QStringLiteral("responseInfoHeader"));
    m_header->setFlat(true);
    m_header->setFixedHeight(40);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    connect(m_header, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    column->addWidget(m_header);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("responseInfoContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 4, 16, 8);
    m_contentLayout->setSpacing(0);
    column->addWidget(m_content);
    m_listener = connect(&store, &BOX_INTERFACE_PROVIDER::changed, this, [this] { refresh(); });
    // The texts must exist before build() reads them. The widget is not visible yet during
    // construction, so refresh() would not draw by itself and build() is called directly.
    refresh(false);
    build();
}

// Qt would drop the connection itself, but only in the QObject destructor, when the members that
// refresh() uses are already destroyed. Disconnecting here closes that gap.
BoxResponseInformationWidget::~BoxResponseInformationWidget() { disconnect(m_listener); }

// Null is allowed: the title and date become empty, the responder becomes the "unknown_user" text,
// and build() falls back to its general heading.
void BoxResponseInformationWidget::setResponse(BoxUserResponsePtr response) {
    m_response = std::move(response);
    refresh();
}

void BoxResponseInformationWidget::setExpanded(bool on) {
    // Set before build(), which reads it for both the arrow and the visibility of the content.
    m_expanded = on;
    build();
}

// Computes the texts in order of need: the responder is looked up first, then the name, then the
// title that contains the name. A response by Ann to a box titled Budget gives "[Ann] Budget". If
// the pool has no such user the name is the "unknown_user" label, and if the response has no
// parent box the part after the bracket is empty.
void BoxResponseInformationWidget::refresh(bool redraw) {
    const BoxUserResponsePtr r = m_response;
    m_responder = r ? m_central.PickUserFromPool(r->groupcode, r->usercode) : nullptr;
    m_responderName = m_responder ? getUserNameFromInfomation(*m_responder) : label("unknown_user");
    m_submissionDate = r ? getLocalTimeFormatString(r->moditydate.toUtcText()) : QString();
    const BoxMainPtr box = r ? r->getParent() : nullptr;
    m_titleText = r ? QStringLiteral("[") + m_responderName + QStringLiteral("] ") + (box ? box->title : QString())
                    : QString();
    // A hidden panel is not redrawn, though the getters already return the new values. Passing
    // false updates the values alone.
    if (redraw && isVisible())
        build();
}

// Clears and recreates the contents of the header and body from the computed values. It runs
// inside the header's own click handler through setExpanded(), which works because only the
// children of m_header are deleted, not the button that is still sending its signal.
void BoxResponseInformationWidget::build() {
    const QString title = m_titleText.isEmpty() ? label("response_info") : m_titleText;

    // A widget holds one layout at a time, so the old one must go before a new one can be
    // installed. Deleting a layout leaves its widgets alive, hence the separate deletion of the
    // children.
    delete m_header->layout();
    qDeleteAll(m_header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(6);
    headerRow->addWidget(
        vopaSvgIconWidget(QStringLiteral(":/icons/content_copy.svg"), kDarkGrey, QSize(18, 18), QString(), m_header));
    auto* name = new QLabel(label("response_info"), m_header);
    name->setFont(vopaFont(12));
    QPalette pal = name->palette();
    pal.setColor(QPalette::WindowText, kDarkGrey);
    name->setPalette(pal);
    headerRow->addWidget(name, 1);
    auto* arrow = new QLabel(m_header);
    arrow->setObjectName(QStringLiteral("responseInfoArrow"));
    arrow->setPixmap(vopaTintedSvg(m_expanded ? QStringLiteral(":/icons/expand_less.svg")
                                              : QStringLiteral(":/icons/expand_more.svg"),
                                   kDarkGrey, QSize(20, 20), 2.0));
    headerRow->addWidget(arrow);
    // Clicks on the icon, text or arrow must reach the button beneath, and as these widgets are
    // new after each build the attribute has to be set again.
    for (QWidget* w : m_header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        if (item->layout())
            qDeleteAll(item->layout()->findChildren<QWidget*>());
        delete item->widget();
        delete item;
    }
    // Takes any direct child that was not held by a layout item; those deleted in the loop above
    // have already left the child list.
    qDeleteAll(m_content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // The contents are built even when collapsed, and only this container is hidden. The closing
    // loop calls show() on its children, not on the container itself, so a collapsed panel stays
    // collapsed.
    m_content->setVisible(m_expanded);

    // Adds one line of key and value to the body. The value is made without a parent and is handed
    // over here, so the next build() deletes it together with the line.
    const auto row = [this](const QString& key, QWidget* value, const char* name) {
        auto* line = new QWidget(m_content);
        line->setObjectName(QString::fromLatin1(name));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* k = new QLabel(key, line);
        k->setFont(vopaFont(12));
        // 50 wide, wider only for a label that would not fit (other languages).
        k->setFixedWidth(std::max(50, int(std::ceil(QFontMetricsF(k->font()).horizontalAdvance(key))) + 6));
        h->addWidget(k);
        value->setParent(line);
        h->addWidget(value, 1);
        m_contentLayout->addWidget(line);
        m_contentLayout->addSpacing(8);
    };
    const auto text = [](const QString& t) {
        auto* l = new QLabel(t);
        // Titles and names come from data. By default a QLabel guesses the format and could render
        // such text as rich text, so plain text is forced.
        l->setTextFormat(Qt::PlainText);
        l->setFont(vopaFont(14));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(p);
        return l;
    };
    QLabel* titleLabel = text(title);
    titleLabel->setObjectName(QStringLiteral("responseInfoTitle"));
    row(label("title"), titleLabel, "responseInfoTitleRow");

    auto* author = new QWidget;
    auto* a = new QHBoxLayout(author);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(5);
    // Without a known responder there is no picture, and the name beside it is already the
    // "unknown_user" label.
    if (m_responder)
        a->addWidget(getProfileWidget(*m_responder, 24, author));
    QLabel* authorName = text(m_responderName);
    authorName->setObjectName(QStringLiteral("responseInfoAuthor"));
    a->addWidget(authorName, 1);
    row(label("author"), author, "responseInfoAuthorRow");
    QLabel* date = text(m_submissionDate);
    date->setObjectName(QStringLiteral("responseInfoDate"));
    row(label("submission_date"), date, "responseInfoDateRow");

    // This is the text of the store's current document, while the title above comes from the
    // response's parent box. A store that is gone or has no document gives an empty description.
    const QString description = m_store && m_store->boxDocument ? m_store->boxDocument->desc : QString();
    // Blank text is not passed to the markdown check and takes the plain field, where the
    // placeholder can show.
    m_markdown = !description.trimmed().isEmpty() && globalMarkdownPatternRegistry().isMarkdown(description);
    if (m_markdown) {
        auto* view = new QTextEdit(m_content);
        view->setObjectName(QStringLiteral("responseInfoMarkdown"));
        view->setReadOnly(true);
        view->setFrameShape(QFrame::NoFrame);
        // Raw HTML stays text; nothing the text names is loaded.
        auto* doc = new VopaMarkdownDocument(view);
        doc->setDefaultFont(vopaFont(13));
        doc->setDocumentMargin(16);
        vopaSetMarkdown(*doc, description);
        view->setDocument(doc);
        // Two fifths of the given height, at least 40: a height of 600 gives 240, and a height of
        // 80 would give 32 and is raised to 40.
        view->setFixedHeight(std::max(40, int(0.4 * m_constraints.height())));
        m_contentLayout->addWidget(view);
    } else {
        auto* name = new QLabel(label("description"), m_content);
        name->setFont(vopaFont(11));
        m_contentLayout->addWidget(name);
        auto* field = new QPlainTextEdit(m_content);
        field->setObjectName(QStringLiteral("responseInfoDescription"));
        field->setPlainText(description);
        field->setPlaceholderText(label("no_content"));
        // Disabling the field puts it in the palette's Disabled group, so the text and placeholder
        // colours below are set for that group; colours set for the active state would not be
        // used.
        field->setEnabled(false);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        field->setFont(vopaFont(13));
        QPalette p = field->palette();
        QColor ink(Qt::black);
        ink.setAlphaF(0.73);
        p.setColor(QPalette::Disabled, QPalette::Text, ink);
        p.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(0xBD, 0xBD, 0xBD));
        field->setPalette(p);
        // Three to ten lines, as many as the text needs.
        const int lines = std::clamp(int(description.count(QLatin1Char('\n'))) + 1, 3, 10);
        field->setFixedHeight(int(std::ceil(QFontMetricsF(field->font()).lineSpacing() * lines)) + 12);
        m_contentLayout->addWidget(field);
    }
    m_contentLayout->addSpacing(8);
    // Made after the panel was shown, so shown here rather than on the next pass of the loop.
    for (QWidget* parent : {static_cast<QWidget*>(m_header), m_content})
        for (QWidget* w : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->show();
    // The height changes with the expanded state and the description, so the surrounding layout is
    // told to ask for the size again.
    updateGeometry();
}
