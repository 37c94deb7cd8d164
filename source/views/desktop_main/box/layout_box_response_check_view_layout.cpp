/*
 * Holds the layout decisions of the response check screen. The free functions are plain rules that
 * turn the values handed to them into panels, banner, sketch controls and zoom, without touching
 * the stores. The state's methods gather those values from the box, the stores and their own
 * fields and pass them on. Parsed approval data feeds the banner, the handle and the edit mode
 * alike. sketchIndex and sketchAuthor are shared: chooseSketch() and sketch_switch() set them,
 * sketchControls() reads them.
 */
#include "views/desktop_main/box/layout_box_response_check_view_state.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxPaintingProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/keyboardProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/custom_tab.h"

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// A missing key, a null or a non-object gives an empty string. Strings come back bare and other
// values as their JSON text, so a page stored as 3 or as "3" compares equal.
QString text(const Json& map, const char* key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// The static null keeps the returned reference valid when the entry has no such member; text()
// then reads it as empty.
const Json& sketchInformation(const Json& entry) {
    static const Json none;
    if (!entry.is_object())
        return none;
    const auto it = entry.find("sketch_information");
    return it == entry.end() ? none : *it;
}

} // namespace

// ---- rules

ResponseCheckRow responseCheckRow(const ResponseCheckRowInputs& in) {
    ResponseCheckRow row;
    if (in.paintingMode) {
        // Painting takes the whole row: returning here leaves the other panels at their defaults.
        row.paintingOnly = true;
        return row;
    }
    const bool desktop = in.platform == ResponseCheckPlatform::desktop;
    if (!in.isFormBox) {
        row.receiverFillsRow = in.isTreeOnly;
        // Beside the content, a desktop needs a width above 1070 (1070 hides the panel, 1071 shows
        // it); other platforms follow showTreePanel. A form box never gets here.
        row.receiverPanel = in.isTreeOnly || (desktop ? in.width > 1070 : in.showTreePanel);
    }
    // The panel stands only while it is my turn and the next position is still open.
    row.approvalPanel =
        in.isMyApprovalTurn && in.nextApproverCode == QLatin1String("UNDEFINED") && in.showApprovalPanel;
    row.contentColumn = !in.isTreeOnly;
    row.propertiesPanel = desktop && in.width > 720;
    return row;
}

ResponseCheckBanner responseCheckBanner(bool hasApproval, const std::optional<ApprovalInfo>& info, bool isOwner,
                                        bool isMyApprovalTurn, const QString& currentApproverName) {
    ResponseCheckBanner b;
    b.shown = hasApproval;
    // Without approval info the status is empty and no branch below matches, so the banner may be
    // shown with no text.
    const QString status = info ? info->approval_status : QString();
    if (status == QLatin1String("WORKING")) {
        b.text = currentApproverName + QLatin1Char(' ') + getLocalizedLabel(QStringLiteral("approval_in_progress"));
    } else if (status == QLatin1String("DONE") || status == QLatin1String("APPROVED")) {
        b.text = isOwner ? getLocalizedLabel(QStringLiteral("approved_message")) + QLatin1Char(' ')
                         : getLocalizedLabel(QStringLiteral("approval_done"));
        b.red = true;
    } else if (status == QLatin1String("REJECTED")) {
        b.text = isOwner ? getLocalizedLabel(QStringLiteral("rejected_message")) : QStringLiteral("반려 완료");
    }
    // Above the approve and reject buttons while they stand.
    const bool lifted = info ? isMyApprovalTurn && status != QLatin1String("DONE") : isMyApprovalTurn;
    // A receiver whose turn it is gets 60, to clear the buttons; the owner gets 5 even on a turn,
    // and so does a receiver once the status is DONE.
    b.bottom = !isOwner && lifted ? 60 : 5;
    return b;
}

bool responseCheckApprovalHandle(bool hasApproval, const std::optional<ApprovalInfo>& info,
                                 const QString& nextApproverCode, bool isMyApprovalTurn, const QString& me) {
    // The check on an empty `me` matters because a missing approver code is read as empty too and
    // would otherwise match a viewer who is not logged in.
    return hasApproval && nextApproverCode == QLatin1String("UNDEFINED") && isMyApprovalTurn && info &&
           info->approval_order_usercode.value_or(QString()) == me && !me.isEmpty() &&
           info->approval_status == QLatin1String("WORKING");
}

bool responseCheckResponseEditMode(const BoxMain& box, const std::optional<ApprovalInfo>& info, const QString& me) {
    if (!box.hasApproval || !info)
        return true;
    // Approval targets, forward targets and the box's owner may not edit; an empty `me` does not
    // count as the owner. Without approval, or without its info, editing stays on.
    const bool involved = info->isapprovaltarget || info->isforwardtarget || (!me.isEmpty() && box.usercode == me);
    return !involved;
}

int responseCheckFirstSketchOf(const QList<Json>& sketches, int page) {
    // Pages are compared as text, since the stored index may be a number or a string. The result
    // is a position in the list, or -1 when no sketch lies on the page.
    const QString wanted = QString::number(page);
    for (qsizetype i = 0; i < sketches.size(); ++i)
        if (text(sketchInformation(sketches[i]), "pageindex") == wanted)
            return int(i);
    return -1;
}

ResponseCheckSketchControls responseCheckSketchControls(qsizetype sketchCount, int sketchIndex, bool showSketch,
                                                        const User* author, bool authorIsMe) {
    ResponseCheckSketchControls c;
    // With nothing chosen (index -1) the remaining fields keep their defaults.
    c.shown = sketchCount > 0 && sketchIndex >= 0;
    if (!c.shown)
        return c;
    // Stepping needs at least two sketches and a visible one. The label counts from one, so index
    // 0 reads as sketch 1.
    c.stepButton = sketchCount >= 2 && showSketch;
    if (c.stepButton)
        c.stepLabel = getLocalizedLabel(QStringLiteral("sketch")) + QLatin1Char(' ') + QString::number(sketchIndex + 1);
    c.toggleLabel = getLocalizedLabel(showSketch ? QStringLiteral("hide") : QStringLiteral("view_sketch"));
    c.toggleBlue = showSketch;
    // An author with code "0" gets no row, nor does a hidden sketch.
    c.authorRow = author && author->userCode != QLatin1String("0") && showSketch;
    if (c.authorRow)
        c.authorText = authorIsMe ? getLocalizedLabel(QStringLiteral("my_sketch")) : getUserNameFromInfomation(*author);
    return c;
}

std::size_t responseCheckResponsesKey(const BoxMain& box) {
    // Each step feeds the previous key back in, so a replaced, reordered, restated or newly dated
    // response changes the result. Null entries are hashed with fixed values instead of being
    // read.
    std::size_t key = qHash(box.responseList.size());
    for (const BoxUserResponsePtr& r : box.responseList)
        key = qHashMulti(key, r.get(), r ? r->status : QString(), r ? r->moditydate.usecsSinceEpoch() : 0);
    return key;
}

QTransform responseCheckZoomed(const QTransform& zoom, double factor, QPointF focus) {
    // m11 stands for the whole scale, which holds while the zoom is uniform. The clamp applies to
    // the total scale, and f is what is left to multiply.
    const double scale = zoom.m11() > 0 ? zoom.m11() : 1;
    const double wanted = std::clamp(scale * factor, kResponseCheckMinZoom, kResponseCheckMaxZoom);
    const double f = wanted / scale;
    // The focus is moved to the origin, scaled and moved back, so the point under it stays put.
    // From identity with f = 2 and focus (100, 50), the point (110, 50) lands on (120, 50).
    return zoom * QTransform::fromTranslate(-focus.x(), -focus.y()) * QTransform::fromScale(f, f) *
           QTransform::fromTranslate(focus.x(), focus.y());
}

// ---- the state's layout members

std::optional<ApprovalInfo> LayoutBoxResponseCheckViewState::approvalState() const {
    const BoxMainPtr& box = m_inputs.box;
    if (!box || !box->approvalInfo)
        return std::nullopt;
    // Parsed anew on each call, so callers see the box's approval data as it is now.
    return ApprovalInfo::fromJson(*box->approvalInfo);
}

ResponseCheckBanner LayoutBoxResponseCheckViewState::banner() const {
    const BoxMainPtr& box = m_inputs.box;
    if (!box)
        return {};
    const std::optional<ApprovalInfo> state = approvalState();
    // After my own step the state names whose turn it is now.
    QString approver = currentApproverCode;
    if (approver == QLatin1String("UNDEFINED") && state && state->approval_status == QLatin1String("WORKING"))
        approver = state->approval_order_usercode.value_or(approver);
    // Stays empty while the position is open or the pool has no such user.
    QString name;
    if (!approver.isEmpty() && approver != QLatin1String("UNDEFINED") && VOPA_INTERFACE)
        if (const UserPtr u = VOPA_INTERFACE->PickUserFromPool(box->groupcode, approver))
            name = getUserNameFromInfomation(*u);
    return responseCheckBanner(box->hasApproval, state, isMyBox, isMyApprovalTurn, name);
}

bool LayoutBoxResponseCheckViewState::showsApprovalHandle() const {
    const BoxMainPtr& box = m_inputs.box;
    return box && responseCheckApprovalHandle(box->hasApproval, approvalState(), nextApproverCode, isMyApprovalTurn, me());
}

bool LayoutBoxResponseCheckViewState::isResponseEditMode() const {
    const BoxMainPtr& box = m_inputs.box;
    return !box || responseCheckResponseEditMode(*box, approvalState(), me());
}

namespace {
// A controller of `length` tabs in place of `old`, which is dropped once its notices are over.
VopaTabController* resized(VopaTabController* old, int length, QObject* owner) {
    // A selected tab survives if it still exists: index 1 is kept when three tabs become two,
    // while index 2 falls back to 0.
    const int index = old && old->index() < length ? old->index() : 0;
    if (old) {
        // Cut off first, so the old controller cannot call the owner while it waits for deletion.
        old->disconnect(owner);
        old->deleteLater();
    }
    auto* c = new VopaTabController(length, owner);
    // Set before the caller connects its slot, so carrying the index over is not taken for a tab
    // change.
    c->setIndex(index);
    return c;
}
} // namespace

void LayoutBoxResponseCheckViewState::syncTabControllers() {
    // dispose() has deleted the controllers by then; new ones must not be made.
    if (m_disposed)
        return;
    if (contentTabLabels.isEmpty())
        contentTabLabels = {kResponseCheckDocumentTab};
    // Only a different tab count calls for a new controller. Relabelling the last tab keeps the
    // present one with its selection.
    if (!_contentTabController || _contentTabController->length() != contentTabLabels.size()) {
        _contentTabController = resized(_contentTabController, int(contentTabLabels.size()), this);
        connect(_contentTabController, &VopaTabController::indexChanged, this,
                &LayoutBoxResponseCheckViewState::_onContentTabChanged);
    }
    if (!_treeTabController || _treeTabController->length() != treeTabLabels.size()) {
        _treeTabController = resized(_treeTabController, int(treeTabLabels.size()), this);
        connect(_treeTabController, &VopaTabController::indexChanged, this,
                &LayoutBoxResponseCheckViewState::_onTreeTabChanged);
    }
}

void LayoutBoxResponseCheckViewState::syncPainterMode() {
    if (!BOX_INTERFACE || !BOX_PAINTER || !BOX_PAINTER->painterController)
        return;
    VopaFreeHandController& c = *BOX_PAINTER->painterController;
    const bool painting = BOX_INTERFACE->setPaintingMode();
    // The style is touched only when it disagrees with the painting flag, so another style picked
    // while painting is not reset to draw.
    if (painting && c.freeStyleMode() == VopaFreeStyleMode::none)
        c.setFreeStyleMode(VopaFreeStyleMode::draw);
    else if (!painting && c.freeStyleMode() != VopaFreeStyleMode::none)
        c.setFreeStyleMode(VopaFreeStyleMode::none);
    // Zoom is switched off with the scale limits passed back unchanged.
    if (c.zoomEnabled())
        c.setZoom(false, c.minScale(), c.maxScale());
}

QString LayoutBoxResponseCheckViewState::chooseSketch() {
    if (!BOX_INTERFACE || BOX_INTERFACE->sketches.isEmpty() || !current_page)
        return {};
    const QList<Json>& sketches = BOX_INTERFACE->sketches;
    // An index within the list is kept, so the sketch reached by sketch_switch() survives a
    // rebuild. Otherwise the first sketch of the current page is taken.
    if (sketchIndex < 0 || sketchIndex >= sketches.size())
        sketchIndex = responseCheckFirstSketchOf(sketches, *current_page);
    if (sketchIndex < 0) {
        sketchIndex = -1;
        sketchAuthor = nullptr;
        return {};
    }
    const Json& entry = sketches[sketchIndex];
    const QString file = text(sketchInformation(entry), "filename");
    // A sketch without a file name still gets its author below, but the returned address is empty.
    if (file.isEmpty()) {
        zorvDebugPrint(QStringLiteral("ERROR: layout_box_response_check_view 스케치 정보확인 중... no filename"));
    }
    const BoxMainPtr& box = m_inputs.box;
    sketchAuthor = VOPA_INTERFACE && box ? VOPA_INTERFACE->PickUserFromPool(box->groupcode, text(entry, "usercode"))
                                         : nullptr;
    // The viewer's own code asks for the picture, whoever drew it.
    return file.isEmpty() ? QString() : file_url::viewerImageUrl(me(), u"box", file);
}

ResponseCheckSketchControls LayoutBoxResponseCheckViewState::sketchControls() const {
    const qsizetype count = BOX_INTERFACE ? BOX_INTERFACE->sketches.size() : 0;
    // The pointer is tested before isMe() reads through it, as no author may be known.
    return responseCheckSketchControls(count, sketchIndex, showSketch, sketchAuthor.get(),
                                       sketchAuthor && isMe(*sketchAuthor));
}

void LayoutBoxResponseCheckViewState::sketch_switch() {
    const qsizetype count = BOX_INTERFACE ? BOX_INTERFACE->sketches.size() : 0;
    if (!count)
        return;
    // Steps in list order and wraps: with three sketches 2 goes to 0, and -1 (none chosen) also
    // goes to 0.
    ++sketchIndex;
    if (sketchIndex >= count)
        sketchIndex = 0;
    const BoxMainPtr& box = m_inputs.box;
    const Json& entry = BOX_INTERFACE->sketches[sketchIndex];
    sketchAuthor = VOPA_INTERFACE && box ? VOPA_INTERFACE->PickUserFromPool(box->groupcode, text(entry, "usercode"))
                                         : nullptr;
    selectionHaptic();
    rebuild();
}

void LayoutBoxResponseCheckViewState::sketchshow_switch() {
    showSketch = !showSketch;
    rebuild();
    pageCorrection();
    selectionHaptic();
}

void LayoutBoxResponseCheckViewState::onInteractionEnd() { rebuild(); }

void LayoutBoxResponseCheckViewState::setWorkSpaceHover(bool inside) {
    // An unchanged hover ends here, so repeated enter or leave notices cause no rebuild.
    if (!BOX_INTERFACE || BOX_INTERFACE->workSpaceOn() == inside)
        return;
    BOX_INTERFACE->setWorkSpaceOn(inside);
    if (KEYBOARD_INTERFACE)
        KEYBOARD_INTERFACE->pop();
    rebuild();
}

bool LayoutBoxResponseCheckViewState::lastContentTabSelected() const {
    // Compares positions, not labels, because setLastContentTab() renames the last tab. With no
    // controller or labels the answer is true.
    return !_contentTabController || contentTabLabels.isEmpty() ||
           _contentTabController->index() == contentTabLabels.size() - 1;
}

void LayoutBoxResponseCheckViewState::setOuterSizeText(QSizeF outer) {
    // A size of 800 by 600 gives "BoxConstraints(w=800.0, h=600.0)". setPageSizeDat() writes the
    // same field, so the later call wins.
    debugSizeText = QStringLiteral("BoxConstraints(w=%1, h=%2)").arg(outer.width(), 0, 'f', 1).arg(outer.height(), 0, 'f', 1);
}
