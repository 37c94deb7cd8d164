// The form editor's keyboard shortcuts.
#include "views/desktop_main/box/layout_box_edit_view_state.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"

namespace {

bool holds(const KEY_INTERFACE_PROVIDER& keys, int key) {
    for (const VopaLogicalKey& k : keys.pressedKeys)
        if (k.key == key)
            return true;
    return false;
}

bool holdsArrow(const KEY_INTERFACE_PROVIDER& keys) {
    return holds(keys, Qt::Key_Up) || holds(keys, Qt::Key_Down) || holds(keys, Qt::Key_Left) ||
           holds(keys, Qt::Key_Right);
}

// Ctrl or Cmd with S held and neither Shift nor Alt: the save, which works from anywhere in the editor.
bool isSaveChord(const KEY_INTERFACE_PROVIDER& k) {
    return (k.isCtrl || k.isMeta) && !k.isShift && !k.isAlt && holds(k, Qt::Key_S);
}

} // namespace

bool LayoutBoxEditViewState::handleKeyEvent(const VopaKeyEvent& event) {
    if (!KEYBOARD_INTERFACE || !BOX_INTERFACE || m_disposed)
        return false;
    // The held keys are updated before the checks below can leave; otherwise a key released while
    // the pointer is outside the page would still count as pressed at the next shortcut.
    KEYBOARD_INTERFACE->updateKey(event);
    // The letters act only while the pointer works in the page, never while the user types elsewhere.
    if (!isSaveChord(*KEYBOARD_INTERFACE) && (!BOX_INTERFACE->workSpaceOn() || BOX_INTERFACE->isPreviewMode))
        return false;
    // Other kinds of event only update the held keys. The result is false on each path, so the
    // caller learns of no consumed key.
    if (event.kind == VopaKeyEvent::Down)
        shortCutEvent();
    return false;
}

// Deletes in two passes, first the items with focus and then the selected ones still present. The
// second list is gathered after the first pass, so an item that was both is deleted once.
void LayoutBoxEditViewState::deleteItems() {
    BOX_INTERFACE_PROVIDER& box = *BOX_INTERFACE;
    const qsizetype before = box.boxes.size();
    box.boxDebugPrint(QStringLiteral("DELETE_INPUT_ITEM"));
    // Records, not positions: every deletion renumbers the items after it.
    QList<MovableBoxDataPtr> focused;
    for (const MovableBoxDataPtr& b : std::as_const(box.boxes))
        if (b->focus)
            focused << b;
    // The index is read at the moment of the call, because earlier deletions may have shifted it,
    // and contains() skips a record that has already left the list.
    for (const MovableBoxDataPtr& b : std::as_const(focused))
        if (box.boxes.contains(b))
            box.deleteBox(b->index);
    QList<MovableBoxDataPtr> selected;
    for (const MovableBoxDataPtr& b : std::as_const(box.boxes))
        if (b->isselected)
            selected << b;
    for (const MovableBoxDataPtr& b : std::as_const(selected))
        if (box.boxes.contains(b))
            box.deleteBox(b->index);
    box.selectedBoxes.clear();
    // One undo step covers both passes, and none is added when the count did not change: 5 items
    // with 2 deleted leave 3, so a step is stored.
    if (box.boxes.size() != before && current_PageNumber)
        box.addUndoBuffer(QLatin1String(box_undo_kind::DELETE_INPUT_ITEM), *current_PageNumber);
}

// Tests the chords from top to bottom, and the first match returns, so the order of the branches
// is part of the behaviour. The held modifiers come from the provider, the key itself from its
// last label.
void LayoutBoxEditViewState::shortCutEvent() {
    if (!KEYBOARD_INTERFACE || !BOX_INTERFACE)
        return;
    const KEY_INTERFACE_PROVIDER& k = *KEYBOARD_INTERFACE;
    BOX_INTERFACE_PROVIDER& box = *BOX_INTERFACE;
    const QString label = k.lastKeyLabel.value_or(QString());
    const bool ctrlCmd = k.isCtrl || k.isMeta;
    const bool noModifier = !k.isCtrl && !k.isMeta && !k.isShift && !k.isAlt;
    const bool altAlone = k.isAlt && !k.isCtrl && !k.isMeta && !k.isShift;
    // Page 1 stands in when no number is known, for inverting and pasting; adding and selecting
    // all do nothing without a real number.
    const int page = current_PageNumber.value_or(1);

    // Placed before the page test so Escape also leaves the modes when no page is shown. Preview
    // goes back to the view's own default: on for a form view, off otherwise.
    if (label == QLatin1String("Escape")) {
        box.setSelectMode(false);
        box.setTransformMode(false);
        box.setPreviewMode(isFormView);
        box.clearSelection(QStringLiteral("Escape"));
        rebuild();
        return;
    }
    if (altAlone && label == QLatin1String("P")) {
        if (current_page)
            for (const MovableBoxDataPtr& b : std::as_const(box.selectedBoxes))
                box.boxDebugPrint(QStringLiteral("Loaded Data: ") + QString::fromStdString(b->toJson().dump(-1, ' ', false)));
        return;
    }
    // Everything below needs a page.
    if (!current_page)
        return;
    // Arrows are looked up among the held keys, so while one is down with Ctrl or Cmd no later
    // chord is reached. Shift is passed on to moveSelection().
    if (ctrlCmd && !k.isAlt && holdsArrow(k)) {
        if (!label.isEmpty())
            box.moveSelection(label, k.isShift);
        return;
    }
    // The range test guarantees one digit, so toInt() cannot fail: Alt+3 asks for sample 3.
    // Without a sample nothing is loaded.
    if (altAlone && label.size() == 1 && label[0] >= u'1' && label[0] <= u'5') {
        const int number = label.toInt();
        if (const std::optional<nlohmann::ordered_json> sample = boxEditSampleList(number))
            box.loadBoxData(current_PageNumber, *sample);
        box.boxDebugPrint(QStringLiteral("Loaded Data: ") + label);
        return;
    }
    if (noModifier && label == QLatin1String("A")) {
        if (current_PageNumber) {
            box.boxDebugPrint(QStringLiteral("----------------------------------- 인풋 추가"));
            box.addBox(*current_PageNumber);
            box.addUndoBuffer(QLatin1String(box_undo_kind::ADD_INPUT_ITEM), *current_PageNumber);
        }
        return;
    }
    // Detached, so the key handler does not wait for the save; saveBox() itself turns away a
    // second call while one runs, which covers a held key.
    if (isSaveChord(k)) {
        vopaSignalDetach(saveBox(), "saveBox", zorvDebugPrint);
        return;
    }
    if (noModifier && (label == QLatin1String("S") || label == QStringLiteral("\u20A9"))) {
        box.boxDebugPrint(QStringLiteral("----------------------------------- 선택 모드"));
        box.setSelectMode(true);
        return;
    }
    if (noModifier && label == QLatin1String("T")) {
        if (!box.selectedBoxes.isEmpty()) {
            box.boxDebugPrint(QStringLiteral("----------------------------------- 트렌스폼 모드"));
            box.setTransformMode(true);
        } else {
            box.boxDebugPrint(QStringLiteral("----------------------------------- 트렌스폼 모드: 선택된 입력UI가 없습니다."));
        }
        return;
    }
    if (ctrlCmd && !k.isShift && !k.isAlt && label == QLatin1String("D")) {
        box.clearSelection(QStringLiteral("UnSelect)"));
        return;
    }
    if (ctrlCmd && !k.isAlt && label == QLatin1String("A")) {
        if (current_PageNumber)
            box.selectAll(*current_PageNumber, k.isShift);
        return;
    }
    if (ctrlCmd && !k.isShift && !k.isAlt && label == QLatin1String("I")) {
        box.invertSelection(page);
        return;
    }
    // An undo step is added only when pasteBoxes() reports a paste.
    const auto paste = [&] {
        if (box.pasteBoxes(page))
            box.addUndoBuffer(QLatin1String(box_undo_kind::DUPLICATE_INPUT_ITEM), page);
    };
    // Cmd is tested before the Ctrl pair further down; with both held this branch returns first,
    // so the items are copied once.
    if (k.isMeta && !k.isShift && label == QLatin1String("C")) {
        box.copyBoxes();
        return;
    }
    if (k.isMeta && !k.isShift && label == QLatin1String("V")) {
        paste();
        return;
    }
    if (ctrlCmd && !k.isShift && label == QLatin1String("Z")) {
        box.boxDebugPrint(QStringLiteral("UNDO"));
        box.undo();
        return;
    }
    if (ctrlCmd && k.isShift && label == QLatin1String("Z")) {
        box.boxDebugPrint(QStringLiteral("REDO"));
        box.redo();
        return;
    }
    if (k.isCtrl && !k.isShift && label == QLatin1String("C")) {
        box.boxDebugPrint(QStringLiteral("Control + C pressed"));
        box.copyBoxes();
        return;
    }
    if (k.isCtrl && !k.isShift && label == QLatin1String("V")) {
        box.boxDebugPrint(QStringLiteral("Control + V pressed"));
        paste();
        return;
    }
    // Delete must come without modifiers, while Ctrl+Backspace also works with Shift or Alt;
    // Backspace alone deletes nothing.
    if ((noModifier && label == QLatin1String("Delete")) || (k.isCtrl && label == QLatin1String("Backspace")))
        deleteItems();
}
