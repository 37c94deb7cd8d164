/*
 * Keeps the selection of the box store, fills the copy buffer and makes new items from buffered or
 * existing ones. The selection list holds the same records as the item list, and the flags inside
 * those records are set along with it. Copying turns selected top-level items and their children
 * into maps; pasting reads these back into new records, while duplicating copies a record
 * directly. An index is also a position, so new records must be appended in the order their
 * indexes were given, and before they are selected.
 */
#include "library_statusManager/provider/boxProvider.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_random_color.h"
#include "models/model_json.h"

#include <QSet>

#include <algorithm>
#include <utility>

using Json = nlohmann::ordered_json;

namespace {

// Besides the flags, keeps the position and size the item has at this moment in the buffer fields.
// Adding the record to selectedBoxes is left to the caller.
void select(MovableBoxData& b) {
    b.isselected = true;
    b.focus = true;
    b.bufferOffset = QPointF(b.px, b.py);
    b.bufferSize = QSizeF(b.width, b.height);
}

void unselect(MovableBoxData& b) {
    b.isselected = false;
    b.focus = false;
}

QString namesOf(const QList<MovableBoxDataPtr>& records) {
    QStringList names;
    for (const MovableBoxDataPtr& b : records)
        names.append(b->name);
    return names.join(QLatin1Char(','));
}

// Copies the JSON array, so that editing a copy's list does not change its source. A null list
// becomes an empty one.
BoxJsonListPtr ownList(const BoxJsonListPtr& list) { return makeBoxJsonList(list ? *list : Json::array()); }

} // namespace

// ---- selecting

void BOX_INTERFACE_PROVIDER::addSelection(std::int64_t index) {
    const bool listed = std::any_of(selectedBoxes.begin(), selectedBoxes.end(),
                                    [index](const MovableBoxDataPtr& e) { return e->index == index; });
    // An item already listed keeps its buffered position and size; only the notice is sent.
    if (!listed) {
        if (!validPosition(index)) {
            zorvDebugPrint(QStringLiteral("addSelection() no item at ") + QString::number(index));
            return;
        }
        select(*boxes[index]);
        selectedBoxes.append(boxes[index]);
    }
    notify();
}

void BOX_INTERFACE_PROVIDER::deSelection(std::int64_t index) {
    boxDebugPrint(QStringLiteral("deSelection ") + QString::number(index));
    if (!validPosition(index))
        return;
    for (qsizetype i = 0; i < selectedBoxes.size(); ++i) {
        if (selectedBoxes[i]->index == index) {
            // The flags are cleared only when the item was listed. The loop ends at the first
            // match, as removal shifts the later entries.
            unselect(*boxes[index]);
            selectedBoxes.removeAt(i);
            break;
        }
    }
    notify();
}

void BOX_INTERFACE_PROVIDER::clearSelection(const QString& description) {
    boxDebugPrint(QStringLiteral("clearSelection desc:") + description);
    // With nothing listed, neither the flags are touched nor a notice sent.
    if (selectedBoxes.isEmpty())
        return;
    for (const MovableBoxDataPtr& b : boxes)
        unselect(*b);
    selectedBoxes.clear();
    notify();
}

void BOX_INTERFACE_PROVIDER::selectAll(int page, bool keep) {
    if (!keep) {
        // The flags go with the list: an item selected before is otherwise left out of the new list.
        for (const MovableBoxDataPtr& b : boxes)
            unselect(*b);
        selectedBoxes.clear();
    }
    boxDebugPrint(QStringLiteral("selectAll"));
    for (const MovableBoxDataPtr& b : boxes) {
        if (b->pageindex != page) {
            unselect(*b);
        } else if (b->parentindex < 0 && !b->isselected) {
            // Children are not selected by themselves here, and an item that is already selected
            // is passed over so that it is not listed twice.
            select(*b);
            selectedBoxes.append(b);
        }
    }
    notify();
}

void BOX_INTERFACE_PROVIDER::invertSelection(int page) {
    boxDebugPrint(QStringLiteral("invertSelection"));
    for (const MovableBoxDataPtr& b : boxes) {
        if (b->pageindex != page) {
            unselect(*b);
            continue;
        }
        b->isselected = !b->isselected;
        if (b->isselected) {
            b->bufferOffset = QPointF(b->px, b->py);
            b->bufferSize = QSizeF(b->width, b->height);
            selectedBoxes.append(b);
        }
    }
    notify();
}

void BOX_INTERFACE_PROVIDER::setSelectionFromSelectionCage(int page, QPointF corner, bool shift, double width,
                                                           double height) {
    boxDebugPrint(QStringLiteral("isShiftPressed:") + (shift ? QStringLiteral("true") : QStringLiteral("false")));
    if (!shift)
        selectedBoxes.clear();
    // The corner is the band's least x and y: width and height are counted right and down from it.
    const double cx = corner.x();
    const double cy = corner.y();
    for (const MovableBoxDataPtr& b : boxes) {
        // With shift held, a child that is already selected keeps its state and its buffered
        // geometry, whether or not the band meets it.
        if (shift && b->isselected && b->parentindex >= 0)
            continue;
        if (b->pageindex != page)
            continue;
        // Strict: a band that only touches an edge does not take the item.
        const bool overlaps = cx + width > b->px && b->px + b->width > cx && cy + height > b->py && b->py + b->height > cy;
        // A band from x 0 with width 100 misses an item at px 100, since 100 > 100 fails, but
        // meets one at px 99 if the other three tests hold.
        b->isselected = overlaps;
        if (overlaps) {
            select(*b);
            selectedBoxes.append(b);
        } else {
            b->focus = false;
        }
    }
    notify();
}

// ---- copy buffer

void BOX_INTERFACE_PROVIDER::copyBoxes() {
    // The old buffer goes even when nothing is selected, and a paste then returns false.
    copyBuffer.clear();
    boxDebugPrint(QStringLiteral("copyBoxes:: ") + namesOf(selectedBoxes));
    // An item that appears more than once in selectedBoxes is buffered once.
    QSet<std::int64_t> copied;
    for (const MovableBoxDataPtr& e : std::as_const(selectedBoxes)) {
        // A selected child is not buffered on its own; it travels only under its parent.
        if (e->parentindex >= 0 || copied.contains(e->index))
            continue;
        copied.insert(e->index);
        Json map = e->toJson();
        Json childrens = Json::array();
        // All direct children are taken, selected or not, but not the children of those children.
        for (const MovableBoxDataPtr& b : boxes)
            if (b->parentindex == e->index)
                childrens.push_back(b->toJson());
        map["childrens"] = std::move(childrens);
        copyBuffer.append(std::move(map));
    }
    notify();
}

// Fields not assigned here keep the defaults of a new record. The position is that of the source,
// and callers shift it as they need.
MovableBoxDataPtr BOX_INTERFACE_PROVIDER::copyForDuplicate(const MovableBoxData& r, const QString& name) const {
    auto n = std::make_shared<MovableBoxData>();
    n->px = r.px;
    n->py = r.py;
    n->pageindex = r.pageindex;
    n->parentindex = r.parentindex;
    n->width = r.width;
    n->height = r.height;
    n->fontscale = r.fontscale;
    n->align = r.align;
    n->visible = r.visible;
    n->type = r.type;
    n->bnecessity = r.bnecessity;
    n->isalterflag = r.isalterflag;
    n->limitcount = r.limitcount;
    n->targetgroupid = r.targetgroupid;
    n->targetuserid = r.targetuserid;
    n->formatcode = r.formatcode;
    n->value = Json();
    n->targetusercodes = ownList(r.targetusercodes);
    n->forwardsusercodes = ownList(r.forwardsusercodes);
    n->listitems = ownList(r.listitems);
    n->radioitems = ownList(r.radioitems);
    n->formatitems = ownList(r.formatitems);
    n->name = name;
    n->color = vopaRandomItemColor();
    n->focus = false;
    n->isselected = false;
    // Right only if the record is the next one appended; pasteBoxes() builds several first and so
    // sets its own indexes.
    n->index = boxes.size();
    return n;
}

// Returns false for an empty buffer, with a notice, and for a map that does not read, without one.
bool BOX_INTERFACE_PROVIDER::pasteBoxes(int page) {
    if (boxDebugOn()) {
        QStringList names;
        for (const Json& m : std::as_const(copyBuffer))
            names.append(m.is_object() && m.contains("name") ? model_json::textOf(m["name"]) : QStringLiteral("null"));
        boxDebugPrint(QStringLiteral("pasteBoxes::size(") + QString::number(copyBuffer.size()) + QStringLiteral(") ") +
                      names.join(QLatin1Char(',')));
    }
    if (copyBuffer.isEmpty()) {
        notify();
        return false;
    }
    // Every record is built before any is appended, so a bad map leaves the document as it was.
    struct Pasted {
        MovableBoxDataPtr item;
        QList<MovableBoxDataPtr> children;
    };
    QList<Pasted> pasted;
    QStringList pendingNames;
    // Counts ahead of the appends. With 10 items, a parent with two children takes 10, the
    // children 11 and 12, and the next parent 13.
    std::int64_t next = boxes.size();
    const auto fail = [](const QString& why) {
        zorvDebugPrint(QStringLiteral("pasteBoxes() ") + why);
        return false;
    };
    for (const Json& map : std::as_const(copyBuffer)) {
        std::optional<MovableBoxData> r = MovableBoxData::fromJson(map);
        if (!r)
            return fail(QStringLiteral("a buffered item does not read"));
        if (r->parentindex >= 0)
            continue;
        const bool samePage = page == r->pageindex;
        boxDebugPrint(QStringLiteral(" ") + r->name + QStringLiteral(" isSamePage: ") +
                      (samePage ? QStringLiteral("true") : QStringLiteral("false")));
        const auto childrens = map.find("childrens");
        if (childrens == map.end() || !childrens->is_array())
            return fail(QStringLiteral("a buffered item has no childrens"));
        Pasted p;
        // The names built so far are passed along because their records are not in boxes yet, and
        // a check against the items alone would miss them.
        p.item = copyForDuplicate(*r, generatedNameAmong(r->name, pendingNames));
        pendingNames.append(p.item->name);
        // On the page it came from, the copy is shifted by 50 both ways so that it does not lie
        // exactly on its source; on another page it keeps its position.
        if (samePage) {
            p.item->px += 50;
            p.item->py += 50;
        }
        p.item->pageindex = page;
        p.item->parentindex = -1;
        p.item->index = next++;
        for (const Json& childMap : *childrens) {
            if (!childMap.is_object())
                return fail(QStringLiteral("a buffered child is not a map"));
            // The links are rewritten in a copy of the map before it is read, so the buffer can be
            // pasted again. Other entries, such as name and position, are left as buffered.
            Json c = childMap;
            c["index"] = next;
            c["pageindex"] = page;
            c["parentindex"] = p.item->index;
            std::optional<MovableBoxData> child = MovableBoxData::fromJson(c);
            if (!child)
                return fail(QStringLiteral("a buffered child does not read"));
            ++next;
            p.children.append(std::make_shared<MovableBoxData>(std::move(*child)));
        }
        pasted.append(std::move(p));
    }
    // Everything has been read by now, so a failed paste also leaves the selection alone.
    clearSelection(QStringLiteral("pasteBoxes"));
    for (const Pasted& p : std::as_const(pasted)) {
        // A parent goes in just before its children, matching the numbering above. addSelection()
        // looks the item up by position, so the append must come first.
        boxes.append(p.item);
        addSelection(p.item->index);
        for (const MovableBoxDataPtr& c : p.children)
            boxes.append(c);
    }
    notify();
    return true;
}

// ---- duplication

QList<std::int64_t> BOX_INTERFACE_PROVIDER::duplicateBox(std::int64_t index, bool autospacing) {
    const MovableBoxDataPtr r = findByIndex(index);
    if (!r) {
        zorvDebugPrint(QStringLiteral("duplicateBox() no item with index ") + QString::number(index));
        return {};
    }
    clearSelection(QStringLiteral("duplicateBox()"));
    // Tests the right edge of a copy placed beside the source. At width 300, px 500 gives 1100 and
    // the copy goes to px 800; px 800 gives 1400, so the copy goes below instead.
    const bool tooWide = r->px + 2 * r->width > 1280;
    // Only the record itself is copied, not its children. It keeps parentindex, so the copy of a
    // child belongs to the same parent.
    MovableBoxDataPtr n = copyForDuplicate(*r, printGeneratedName(r->name));
    if (autospacing) {
        if (tooWide)
            n->py = r->py + r->height;
        else
            n->px = r->px + r->width;
    }
    boxes.append(n);
    addSelection(n->index);
    notify();
    return {n->index};
}

QList<std::int64_t> BOX_INTERFACE_PROVIDER::duplicateBoxes(const QList<std::int64_t>& indexes) {
    // All indexes are checked before anything changes, so one unknown index means no copies at
    // all.
    for (std::int64_t index : indexes) {
        if (!findByIndex(index)) {
            zorvDebugPrint(QStringLiteral("duplicateBoxes() no item with index ") + QString::number(index));
            return {};
        }
    }
    // An empty request keeps the current selection.
    if (!indexes.isEmpty())
        clearSelection(QStringLiteral("duplicateBoxes()"));
    QList<std::int64_t> out;
    for (std::int64_t index : indexes) {
        const MovableBoxDataPtr r = findByIndex(index);
        // No spacing is applied, so each copy starts at its source's position. Appending each copy
        // before the next is made lets the next name and index take it into account.
        MovableBoxDataPtr n = copyForDuplicate(*r, printGeneratedName(r->name));
        boxes.append(n);
        addSelection(n->index);
        out.append(n->index);
    }
    notify();
    return out;
}
