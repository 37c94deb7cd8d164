/*
 * Keeps the undo history of the box items, loads item lists into the editor, and moves or scales
 * the selection. A history step is a list of shared constant items, each holding a box's JSON map
 * and the record that goes with it. moveSelection() and loadBoxData() change the live items first
 * and then record the result; undo() and redo() shift undoIndex, and showStep() rebuilds boxes
 * from the step it names. Scaling works from buffered geometry and records no step itself.
 */
#include "library_statusManager/provider/boxProvider.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_json.h"

#include <algorithm>

using Json = nlohmann::ordered_json;

Json BoxUndoObject::snapshotMaps() const {
    Json out = Json::array();
    for (const BoxUndoItemPtr& item : snapshot)
        out.push_back(item->map);
    return out;
}

// ---- history

BoxUndoObject BOX_INTERFACE_PROVIDER::snapshotStep(const QString& kind) const {
    BoxUndoObject step{kind, {}};
    step.snapshot.reserve(size_t(boxes.size()));
    // Items equal to the ones of the step shown are shared with it rather than held twice.
    const std::vector<BoxUndoItemPtr>* shown =
        undoIndex >= 0 && undoIndex < undoBuffer.size() ? &undoBuffer[undoIndex].snapshot : nullptr;
    // Items are compared position by position: when one of five boxes has moved, four pointers are
    // reused and one new item is built.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        Json map = boxes[i]->toJson();
        // The stored maps have focus false as well, so merely focusing a box does not make it look
        // edited in the comparison below.
        map["focus"] = false;
        if (shown && size_t(i) < shown->size() && (*shown)[size_t(i)]->map == map) {
            step.snapshot.push_back((*shown)[size_t(i)]);
            continue;
        }
        std::optional<MovableBoxData> record = MovableBoxData::fromJson(map);
        if (!record) {
            // The stored form of a record always reads; keep the record itself should it ever not.
            record = *boxes[i]->deepCopy();
            record->focus = false;
            record->isselected = false;
            record->bufferOffset.reset();
            record->bufferSize.reset();
        }
        // The map is moved away only here, after the comparison and the reading of the record are
        // done with it.
        step.snapshot.push_back(std::make_shared<const BoxUndoItem>(BoxUndoItem{std::move(map), std::move(*record)}));
    }
    return step;
}

void BOX_INTERFACE_PROVIDER::addUndoBuffer(const QString& kind, int page) {
    // A page of zero or less records nothing, and the steps ahead of undoIndex stay available to
    // redo().
    if (page <= 0)
        return;
    BoxUndoObject step = snapshotStep(kind);
    // A new step ends the redo branch: with five steps and undoIndex 2, positions 4 and 3 go and
    // the new step lands at 3.
    for (qsizetype i = undoBuffer.size() - 1; i > undoIndex; --i) {
        undoBuffer.removeLast();
        boxDebugPrint(QStringLiteral("addUndoBuffer() removed at: ") + QString::number(i));
    }
    undoBuffer.append(std::move(step));
    // Bounded: the oldest steps go, so a long session does not grow without end.
    if (undoBuffer.size() > kUndoLimit)
        undoBuffer.remove(0, undoBuffer.size() - kUndoLimit);
    // Taken from the size after trimming, because removing steps at the front shifts the positions
    // of those that stay.
    undoIndex = int(undoBuffer.size()) - 1;
    notify();
    if (boxDebugOn())
        boxDebugPrint(QStringLiteral("addUndoBuffer() ") + kind + QStringLiteral(" / page: #") + QString::number(page) +
                      QStringLiteral(" : ") + QString::number(undoIndex) + QLatin1Char(',') +
                      QString::number(undoBuffer.size()));
}

void BOX_INTERFACE_PROVIDER::showStep() {
    // The live boxes get deep copies, so later edits cannot reach the history, where one item may
    // be shared by several steps. undoIndex must name an existing step here.
    boxes.clear();
    boxes.reserve(qsizetype(undoBuffer[undoIndex].snapshot.size()));
    for (const BoxUndoItemPtr& item : undoBuffer[undoIndex].snapshot)
        boxes.append(item->record.deepCopy());
    notify();
}

void BOX_INTERFACE_PROVIDER::undo() {
    // The lower bound keeps undo on the oldest step from going below 0; that step is simply shown
    // again.
    undoIndex = std::clamp(undoIndex - 1, 0, int(undoBuffer.size()) - 1);
    if (boxDebugOn())
        boxDebugPrint(QStringLiteral("undo() ") + QString::number(undoIndex) + QStringLiteral(" / ") +
                      QString::number(undoBuffer.size()));
    showStep();
}

void BOX_INTERFACE_PROVIDER::redo() {
    // At the newest step the index stays put, yet boxes is still rebuilt, which discards changes
    // that were not recorded.
    undoIndex = std::clamp(undoIndex + 1, 0, int(undoBuffer.size()) - 1);
    if (boxDebugOn())
        boxDebugPrint(QStringLiteral("redo() ") + QString::number(undoIndex) + QStringLiteral(" / ") +
                      QString::number(undoBuffer.size()));
    showStep();
}

// ---- loading

bool BOX_INTERFACE_PROVIDER::loadBoxData(std::optional<int> page, const Json& maps, bool openingDocument) {
    const Json empty = Json::array();
    if (!maps.is_array())
        zorvDebugPrint(QStringLiteral("loadBoxData() the item list is not a list"));
    // Both choices are named constant objects, so the reference binds without copying the list.
    const Json& list = maps.is_array() ? maps : empty;
    const size_t n = list.size();

    // Every map is read before the items change: an unreadable one is left out with the children that
    // name its position, and the positions the others name as parents follow the ones that stay.
    std::vector<std::optional<MovableBoxData>> read(n);
    for (size_t i = 0; i < n; ++i) {
        read[i] = MovableBoxData::fromJson(list[i]);
        if (!read[i])
            zorvDebugPrint(QStringLiteral("loadBoxData() skipped the unreadable item at ") + QString::number(i));
    }
    bool dropped = true;
    // Repeated until a pass drops nothing, since a child may stand before its parent. If item 0 is
    // unreadable, 1 has parent 2 and 2 has parent 0, the first pass drops 2, the second drops 1
    // and the third ends the loop.
    while (dropped) {
        dropped = false;
        for (size_t i = 0; i < n; ++i) {
            if (!read[i])
                continue;
            const std::int64_t p = read[i]->parentindex;
            if (p >= 0 && std::uint64_t(p) < n && !read[size_t(p)]) {
                zorvDebugPrint(QStringLiteral("loadBoxData() skipped the child at ") + QString::number(i) +
                               QStringLiteral(" of an unreadable item"));
                read[i].reset();
                dropped = true;
            }
        }
    }
    // With item 1 of four dropped this becomes 0, -1, 1, 2, so an item whose parent was 2 will
    // name 1.
    std::vector<std::int64_t> newPosition(n, -1);
    bool anySkipped = false;
    std::int64_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (read[i])
            newPosition[i] = kept++;
        else
            anySkipped = true;
    }

    boxes.clear();
    if (boxDebugOn()) {
        QStringList names;
        for (const Json& m : list)
            names.append(m.is_object() && m.contains("name") ? model_json::textOf(m["name"]) : QStringLiteral("null"));
        boxDebugPrint(QStringLiteral("pasteBoxes:: ") + names.join(QLatin1Char(',')));
    }
    // True for a list with entries even if all of them were skipped; an empty list clears the
    // boxes and returns false.
    const bool result = n > 0;
    if (result) {
        clearSelection(QStringLiteral("loadBoxInputUIData"));
        boxes.reserve(kept);
        for (size_t i = 0; i < n; ++i) {
            if (!read[i])
                continue;
            auto record = std::make_shared<MovableBoxData>(std::move(*read[i]));
            // Read before the append, so the index equals the item's position in boxes.
            record->index = boxes.size();
            // Focus and selection are the editor's, never the document's: a document saved with a
            // focused item opens with nothing focused.
            record->focus = false;
            record->isselected = false;
            const std::int64_t p = record->parentindex;
            // Negative or out-of-range parents are kept as they came, and with nothing skipped the
            // old positions still hold.
            if (anySkipped && p >= 0 && std::uint64_t(p) < n)
                record->parentindex = newPosition[size_t(p)];
            boxes.append(std::move(record));
        }
    }
    if (openingDocument) {
        // A document being opened starts its own history: undo never reaches another document's items.
        BoxUndoObject first = snapshotStep(QLatin1String(box_undo_kind::LOADS_BOX_DATA));
        // Items the first step shares with the old history survive this clear through their shared
        // pointers.
        undoBuffer.clear();
        undoBuffer.append(std::move(first));
        undoIndex = 0;
    } else if (page) {
        addUndoBuffer(QLatin1String(box_undo_kind::LOADS_BOX_DATA), *page);
    }
    notify();
    return result;
}

// ---- moves and transforms

void BOX_INTERFACE_PROVIDER::moveSelection(const QString& keyLabel, bool fine) {
    if (selectedBoxes.isEmpty())
        return;
    const double step = fine ? 0.1 : 1.0;
    // The labels compared here are the ones vopaKeyLabel() gives the arrow keys; py grows
    // downwards.
    for (const MovableBoxDataPtr& e : std::as_const(selectedBoxes)) {
        if (keyLabel == QLatin1String("Arrow Up"))
            e->py -= step;
        else if (keyLabel == QLatin1String("Arrow Down"))
            e->py += step;
        else if (keyLabel == QLatin1String("Arrow Left"))
            e->px -= step;
        else if (keyLabel == QLatin1String("Arrow Right"))
            e->px += step;
    }
    addUndoBuffer(QLatin1String(box_undo_kind::MOVE_INPUT_ITEM), int(selectedBoxes.last()->pageindex));
    notify();
}

void BOX_INTERFACE_PROVIDER::setTransfromScale(double sx, double sy) {
    sx = std::max(sx, 0.0);
    sy = std::max(sy, 0.0);
    if (selectedBoxes.isEmpty())
        return;
    const MovableBoxDataPtr& first = selectedBoxes.first();
    if (!first->bufferOffset) {
        zorvDebugPrint(QStringLiteral("setTransfromScale() the first selected item has no buffered position"));
        return;
    }
    const QPointF origin = *first->bufferOffset;
    // Each call scales the buffered geometry, not the current one, so repeated calls during one
    // drag do not compound. With the origin at (10, 10), an item buffered at (30, 20) sized 40 x
    // 20 and scales 1.5 and 2, it lands at (40, 30) sized 60 x 40.
    for (const MovableBoxDataPtr& e : std::as_const(selectedBoxes)) {
        // Position and size are buffered as a pair; if either is absent, both are taken from the
        // present geometry.
        if (!e->bufferOffset || !e->bufferSize) {
            e->bufferOffset = QPointF(e->px, e->py);
            e->bufferSize = QSizeF(e->width, e->height);
        }
        const QPointF b = *e->bufferOffset;
        const QSizeF s = *e->bufferSize;
        e->px = (b.x() - origin.x()) * sx + origin.x();
        e->py = (b.y() - origin.y()) * sy + origin.y();
        e->width = s.width() * sx;
        e->height = s.height() * sy;
    }
    notify();
}

void BOX_INTERFACE_PROVIDER::updateCoordinateBuffer() {
    for (const MovableBoxDataPtr& e : std::as_const(selectedBoxes)) {
        // The baseline for setTransfromScale() is written to the item found by index, and an entry
        // with no such item is skipped.
        const MovableBoxDataPtr b = findByIndex(e->index);
        if (!b)
            continue;
        b->isselected = true;
        b->focus = true;
        b->bufferOffset = QPointF(b->px, b->py);
        b->bufferSize = QSizeF(b->width, b->height);
    }
}
