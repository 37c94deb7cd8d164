/*
 * Keeps an attribute card and its item in the store in step: the plain fields, the item's type and
 * the children that type needs. A typical handler sets a field on data and passes the same change
 * to writeBack, which gives the store a changed copy and moves data to it; many then add an undo
 * step. Some changes also go to the other selected items, in two cases after a question that
 * suspends the handler. Choosing a type creates, reuses or deletes children to match.
 */
#include "views/desktop_main/box/attribute_box.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_colors.h"

#include <QRegularExpression>

using Json = nlohmann::ordered_json;

namespace {
// Given to an unnamed item that becomes an approval. typeChosen also compares against it later, so
// it clears this name but leaves one the user typed.
const QString kApprovalName = QStringLiteral("결재 시퀀스");
const QString kApproval = QStringLiteral("approval");
} // namespace

// The context widget is also the QObject parent, so destroying it destroys this state. The
// coroutines below hold a QPointer to the state for that reason.
_AttributeBoxState::_AttributeBoxState(MovableBoxDataPtr record, BOX_INTERFACE_PROVIDER& box, QWidget* context)
    : QObject(context), BOX_INTERFACE(&box), data(std::move(record)), m_context(context) {}

BOX_INTERFACE_PROVIDER& _AttributeBoxState::store() const {
    return BOX_INTERFACE ? *BOX_INTERFACE : BOX_INTERFACE_INSTANCE;
}

// If the store does not hold the copy afterwards, data stays on the old record. A handler that
// also sets the field on data still has the new value in that case.
void _AttributeBoxState::writeBack(const MovableBoxChanges& changes, bool withNotify) {
    const MovableBoxDataPtr copy = data->copyWith(changes);
    store().updateBox(data->index, copy, withNotify);
    // The store keeps the copy: later writes and the store's own renumbering go to that record.
    if (store().boxes.contains(copy))
        data = copy;
}

void _AttributeBoxState::undoStep(const char* kind) {
    store().addUndoBuffer(QLatin1String(kind ? kind : box_undo_kind::ATTRIBUTE_CHANGED_INPUT_ITEM), int(data->pageindex));
}

// Items are told apart by index, because after a write-back two records can stand for the same
// item. An index outside the item list falls back to the selected record itself.
QList<MovableBoxDataPtr> _AttributeBoxState::otherSelected() const {
    const BOX_INTERFACE_PROVIDER& box = store();
    QList<MovableBoxDataPtr> out;
    for (const MovableBoxDataPtr& e : box.selectedBoxes) {
        if (!e || e->index == data->index)
            continue;
        // A write-back puts a copy in the item list; the selection may still name the record before it.
        const MovableBoxDataPtr current = e->index >= 0 && e->index < box.boxes.size() ? box.boxes[e->index] : e;
        // Two selected records may lead to the same current one, which must be changed only once.
        if (!out.contains(current))
            out.append(current);
    }
    return out;
}

// The selection count includes this item, so 2 asks for at least one other.
bool _AttributeBoxState::isSelectedWithOthers(int atLeast) const {
    return data->isselected && store().selectedBoxes.size() >= atLeast;
}

// Loops over a list built beforehand, so updateBox can swap records in the store without
// disturbing the loop.
void _AttributeBoxState::applyToOthers(const std::function<void(MovableBoxData&)>& set) {
    for (const MovableBoxDataPtr& other : otherSelected()) {
        set(*other);
        store().updateBox(other->index, other->copyWith());
    }
}

QCoro::Task<bool> _AttributeBoxState::confirmForSelection() {
    const QStringList actions{getLocalizedLabel(QStringLiteral("ok")), getLocalizedLabel(QStringLiteral("no"))};
    const int answer = co_await vopaShowAlert(m_context, getLocalizedLabel(QStringLiteral("notification")),
                                              QStringLiteral("선택된 입력 아이템에 변경사항 적용할까요?"), actions);
    // The answer is the position of the button, so 0 is "ok" and any other value counts as no.
    co_return answer == 0;
}

// ---- the card

bool _AttributeBoxState::hasApprovalSeq() const {
    // This item is left out, so choosing approval again on the item that already has it is not
    // refused.
    for (const MovableBoxDataPtr& b : store().boxes)
        if (b && b->index != data->index && b->type == kApproval)
            return true;
    return false;
}

// Text that is not a whole decimal number, or does not fit 64 bits, gives 0: so do "", "-" and
// "12a".
std::int64_t _AttributeBoxState::tryInt(const QString& text) {
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, 10);
    return ok ? std::int64_t(n) : 0;
}

QString _AttributeBoxState::limitFilter(const QString& text) {
    // Keeps the longest valid start of the text: "12a3" becomes "12" and "a1" becomes "". A lone
    // "-" passes, so a negative number can be typed.
    static const QRegularExpression allowed(QStringLiteral("^-?\\d*"));
    return allowed.match(text).captured(0);
}

void _AttributeBoxState::onHover() {
    store().setWorkSpaceOn(false);
    store().setFocus(data->index);
}

void _AttributeBoxState::offHover() { store().setFocus(-1); }

void _AttributeBoxState::fieldFocusChanged() { store().setWorkSpaceOn(false); }

void _AttributeBoxState::nameEdited(const QString& text) {
    data->name = text;
    MovableBoxChanges c;
    c.name = text;
    writeBack(c);
}

// Adds the undo step that nameEdited and nameFocusLost leave out.
void _AttributeBoxState::nameSubmitted(const QString& text) {
    nameEdited(text);
    undoStep();
}

void _AttributeBoxState::nameFocusLost(const QString& text) { nameEdited(text); }

void _AttributeBoxState::colorDoubleClicked() {
    MovableBoxChanges c;
    c.color = VopaColors::getRandomColor();
    writeBack(c);
    undoStep(box_undo_kind::COLOR_CHANGED_INPUT_ITEM);
}

void _AttributeBoxState::necessityChanged(std::optional<bool> checked) {
    if (!checked)
        return;
    data->bnecessity = *checked;
    MovableBoxChanges c;
    c.bNecessity = *checked;
    writeBack(c);
    const bool value = *checked;
    // This item is skipped by index, so it need not be part of the selection. The others change
    // before the undo step is added, the reverse of fontScaleChanged.
    if (!store().selectedBoxes.isEmpty())
        applyToOthers([value](MovableBoxData& o) { o.bnecessity = value; });
    undoStep();
    emit rebuildRequested();
}

void _AttributeBoxState::alterFlagChanged(std::optional<bool> checked) {
    if (!checked)
        return;
    data->isalterflag = *checked;
    MovableBoxChanges c;
    c.isAlterFlag = *checked;
    writeBack(c);
    undoStep();
    emit rebuildRequested();
}

void _AttributeBoxState::fontScaleChanged(double value) {
    data->fontscale = value;
    MovableBoxChanges c;
    c.fontScale = value;
    writeBack(c);
    // Recorded before the others change, as the history has always held it.
    undoStep();
    if (isSelectedWithOthers(2))
        applyToOthers([value](MovableBoxData& o) { o.fontscale = value; });
    emit rebuildRequested();
}

void _AttributeBoxState::alignChosen(std::optional<QString> align) {
    if (!align || align->isEmpty() || !m_context)
        return;
    data->align = *align;
    MovableBoxChanges c;
    c.align = *align;
    writeBack(c);
    const QString value = *align;
    if (!store().selectedBoxes.isEmpty())
        applyToOthers([value](MovableBoxData& o) { o.align = value; });
    undoStep();
}

// Touches this item only. Passing the limit on to the selection is left to limitEditingComplete.
void _AttributeBoxState::limitEdited(const QString& text) {
    data->limitcount = tryInt(text);
    MovableBoxChanges c;
    c.limitCount = data->limitcount;
    writeBack(c, false);
}

QCoro::Task<void> _AttributeBoxState::limitEditingComplete() {
    if (!isSelectedWithOthers(2))
        co_return;
    QPointer<_AttributeBoxState> self(this);
    const bool yes = co_await confirmForSelection();
    if (!self || !yes)
        co_return;
    // Read after the wait, because data may point to a newer record with another limit by then.
    const std::int64_t limit = data->limitcount;
    for (const MovableBoxDataPtr& other : otherSelected()) {
        if (other->type != QLatin1String("text"))
            continue;
        other->limitcount = limit;
        store().updateBox(other->index, other->copyWith());
    }
    emit rebuildRequested();
}

// A negative limit is stored like any other; the result only tells the caller that it was
// negative.
bool _AttributeBoxState::limitFocusLost(const QString& text) {
    const std::int64_t n = tryInt(text);
    data->limitcount = n;
    MovableBoxChanges c;
    c.limitCount = n;
    writeBack(c, false);
    return n < 0;
}

// ---- the type

MovableBoxDataPtr _AttributeBoxState::addChild(const QString& childType) {
    BOX_INTERFACE_PROVIDER& box = store();
    const MovableBoxDataPtr child = box.addBox(int(data->pageindex));
    child->parentindex = data->index;
    child->type = childType;
    child->width = 36;
    child->height = 36;
    // The fields are set on the record from addBox, but the store is then given this copy. Callers
    // get the copy, so they hold the record that was handed over last.
    const MovableBoxDataPtr copy = child->copyWith();
    box.updateBox(child->index, copy);
    return copy;
}

// Ends with count children of the given type and reuses those already there. Going from five to
// three deletes the last two, going from two to three adds one, and the rest are retyped.
void _AttributeBoxState::matchChildren(int count, const QString& childType) {
    BOX_INTERFACE_PROVIDER& box = store();
    int have = int(box.getChildrens(data->index).size());
    for (; have < count; ++have)
        addChild(childType);
    const QList<MovableBoxDataPtr> children = box.getChildrens(data->index);
    // From the last one, so the positions still to delete are not renumbered under the loop.
    for (qsizetype i = children.size() - 1; i >= count; --i)
        if (box.boxes.contains(children[i]))
            box.deleteBox(children[i]->index);
    // Read again, because the deletions above change which children exist.
    for (const MovableBoxDataPtr& child : box.getChildrens(data->index)) {
        child->type = childType;
        child->parentindex = data->index;
        box.updateBox(child->index, child->copyWith());
    }
}

// Children and entries are prepared first, then the type is written. A refused approval therefore
// returns before anything on the item has changed.
QCoro::Task<void> _AttributeBoxState::typeChosen(std::optional<QString> type) {
    if (!type || type->isEmpty() || !m_context)
        co_return;
    QPointer<_AttributeBoxState> self(this);
    const QString t = *type;
    BOX_INTERFACE_PROVIDER& box = store();
    if (t == QLatin1String("radio")) {
        Json& entries = *data->radioitems;
        if (!entries.is_array())
            entries = Json::array();
        // A radio item gets at least one entry, and so at least one checkbox child.
        if (entries.empty())
            entries.push_back(Json{{"name", ""}, {"value", false}});
        matchChildren(int(entries.size()), QStringLiteral("checkbox"));
    } else if (t == kApproval) {
        if (hasApprovalSeq()) {
            const QStringList actions{getLocalizedLabel(QStringLiteral("ok"))};
            co_await vopaShowAlert(m_context, getLocalizedLabel(QStringLiteral("notification")),
                                   QStringLiteral("결재 시퀀스는 하나만 추가할 수 있습니다."), actions);
            // The chooser goes back to the item's type.
            if (self)
                emit rebuildRequested();
            co_return;
        }
        Json& approvers = *data->targetusercodes;
        if (!approvers.is_array())
            approvers = Json::array();
        // One empty row gives the approval a signature slot that the user picker can fill.
        if (approvers.empty())
            approvers.push_back("UNDEFINED");
        if (data->name.isEmpty())
            data->name = kApprovalName;
        matchChildren(int(approvers.size()), QStringLiteral("signature"));
    } else {
        if (data->name == kApprovalName)
            data->name.clear();
        // Children left from a radio or approval item have no place under the remaining types.
        box.deleteChildren(data->index);
    }

    data->type = t;
    MovableBoxChanges c;
    c.type = t;
    if (box.selectedBoxes.isEmpty()) {
        // A checkbox is drawn 36 by 36; the item takes that size, as the children of a radio item do.
        if (t == QLatin1String("checkbox")) {
            data->width = 36;
            data->height = 36;
            c.width = 36.0;
            c.height = 36.0;
        }
        writeBack(c);
    } else {
        writeBack(c);
        // Approval is not offered to the other items, since only one item may have that type.
        if (isSelectedWithOthers(2) && t != kApproval) {
            // This item is already written at this point, so a "no" only leaves the others as they
            // are, and the undo step is still added.
            const bool yes = co_await confirmForSelection();
            if (!self)
                co_return;
            if (yes)
                applyToOthers([t](MovableBoxData& o) { o.type = t; });
        }
    }
    undoStep();
    emit rebuildRequested();
}
