#include "library_statusManager/provider/boxProvider.h"

#include "library_communication/vopa_send_pipeline.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_random_color.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"
#include "models/model_json.h"
#include "models/model_user.h"

#include <algorithm>
#include <set>

using Json = nlohmann::ordered_json;

class BOX_INTERFACE_PROVIDER::DocumentProbe : public VopaBoxDocumentProbe {
public:
    explicit DocumentProbe(const BOX_INTERFACE_PROVIDER& store) : m_store(store) {}
    bool hasCurrentDocument() const override { return m_store.boxDocument != nullptr; }

private:
    const BOX_INTERFACE_PROVIDER& m_store;
};

BOX_INTERFACE_PROVIDER& BOX_INTERFACE_PROVIDER::factory() {
    // Never destroyed: the pipeline may ask it until the very end of the run.
    static BOX_INTERFACE_PROVIDER* store = [] {
        auto* s = new BOX_INTERFACE_PROVIDER();
        static DocumentProbe probe(*s);
        VopaBoxDocumentProbe::install(&probe);
        return s;
    }();
    return *store;
}

BOX_INTERFACE_PROVIDER::BOX_INTERFACE_PROVIDER(QObject* parent) : QObject(parent) {
    undoBuffer.append(BoxUndoObject{QLatin1String(box_undo_kind::INIT), {}});
}

BOX_INTERFACE_PROVIDER::~BOX_INTERFACE_PROVIDER() = default;

// ---- flags and modes

void BOX_INTERFACE_PROVIDER::setWorkSpaceOn(bool on) {
    if (m_workSpaceOn == on)
        return;
    m_workSpaceOn = on;
    notify();
}

void BOX_INTERFACE_PROVIDER::setCapturingFlag(bool on) {
    if (m_setCapturing == on)
        return;
    m_setCapturing = on;
    notify();
}

void BOX_INTERFACE_PROVIDER::setPaintingModeFlag(bool on) {
    if (m_setPaintingMode == on)
        return;
    m_setPaintingMode = on;
    notify();
}

void BOX_INTERFACE_PROVIDER::setVisible_AttributeSelection(bool on) {
    if (m_isVisible_AttributeSelection == on)
        return;
    m_isVisible_AttributeSelection = on;
    notify();
}

void BOX_INTERFACE_PROVIDER::setSelectMode(bool on) {
    isSelectMode = on;
    updateCoordinateBuffer();
    notify();
}

void BOX_INTERFACE_PROVIDER::setTransformMode(bool on) {
    isTransformMode = on;
    updateCoordinateBuffer();
    notify();
}

void BOX_INTERFACE_PROVIDER::setPreviewMode(bool on) {
    isPreviewMode = on;
    notify();
}

void BOX_INTERFACE_PROVIDER::setBoxDebugMode(bool on) {
    boxDebugMode = on;
    notify();
}

void BOX_INTERFACE_PROVIDER::offPaintingMode() { m_setPaintingMode = false; }

void BOX_INTERFACE_PROVIDER::setSketches(QList<Json> list) {
    sketches = std::move(list);
    m_setCapturing = false;
    notify();
}

void BOX_INTERFACE_PROVIDER::boxRedraw() { notify(); }

bool BOX_INTERFACE_PROVIDER::boxDebugOn() const { return boxDebugMode && DEBUGFLAG; }

void BOX_INTERFACE_PROVIDER::boxDebugPrint(const QString& value) const {
    if (boxDebugOn())
        zorvDebugPrint(value);
}

// ---- document

void BOX_INTERFACE_PROVIDER::setDocument(const BoxMain* box, bool replaceAuthor, bool usenotify) {
    const User& me = VopaUserDirectory::instance().signedInUser();
    if (box) {
        // A copy through the JSON form, so edits leave the caller's record as it was.
        std::optional<BoxMain> copy = BoxMain::fromJson(box->toJson());
        if (!copy) {
            zorvDebugPrint(QStringLiteral("setDocument() the document does not read back: ") + box->boxcode);
            return;
        }
        if (replaceAuthor && isNotMyCode(copy->usercode)) {
            copy->boxcode = QStringLiteral("temporary_boxcode_") + QString::number(generateRandomCode());
            copy->usercode = me.userCode;
        }
        boxDocument = std::make_shared<BoxMain>(std::move(*copy));
    } else {
        boxDocument = std::make_shared<BoxMain>(BoxMain::reset(me.groupCode, me.userCode));
    }
    if (usenotify)
        notify();
}

void BOX_INTERFACE_PROVIDER::resetDocument() {
    boxDocument = std::make_shared<BoxMain>(BoxMain::reset(QStringLiteral("0"), QStringLiteral("0")));
}

// ---- items

MovableBoxDataPtr BOX_INTERFACE_PROVIDER::findByIndex(std::int64_t index) const {
    for (const MovableBoxDataPtr& b : boxes)
        if (b->index == index)
            return b;
    return nullptr;
}

MovableBoxDataPtr BOX_INTERFACE_PROVIDER::addBox(int page) {
    auto b = std::make_shared<MovableBoxData>();
    b->px = 10;
    b->py = 10;
    b->width = 100;
    b->height = 100;
    b->fontscale = 1.0;
    b->pageindex = page;
    b->index = boxes.size();
    b->parentindex = -1;
    b->color = vopaRandomItemColor();
    b->visible = true;
    b->focus = false;
    b->isselected = false;
    b->name = QString();
    b->type = QStringLiteral("text");
    b->value = Json();
    b->bnecessity = false;
    b->isalterflag = false;
    b->limitcount = 0;
    b->targetgroupid = 0;
    b->targetuserid = QStringLiteral("0");
    b->formatcode = QString();
    b->align = QStringLiteral("CENTER");
    boxes.append(b);
    notify();
    return b;
}

void BOX_INTERFACE_PROVIDER::updateBox(std::int64_t index, const MovableBoxDataPtr& record, bool withNotify) {
    if (record) {
        for (MovableBoxDataPtr& b : boxes)
            if (b->index == index)
                b = record;
    }
    if (withNotify)
        notify();
}

void BOX_INTERFACE_PROVIDER::setPosition(std::int64_t index, QPointF offset) {
    if (!validPosition(index)) {
        zorvDebugPrint(QStringLiteral("setPosition() no item at ") + QString::number(index));
        return;
    }
    boxes[index]->px = offset.x();
    boxes[index]->py = offset.y();
    notify();
}

void BOX_INTERFACE_PROVIDER::setFocus(std::int64_t index) {
    for (const MovableBoxDataPtr& b : boxes)
        b->focus = b->index == index;
    notify();
}

bool BOX_INTERFACE_PROVIDER::deleteBox(std::int64_t index, bool isSubprocess) {
    if (!validPosition(index)) {
        zorvDebugPrint(QStringLiteral("deleteBox() no item at ") + QString::number(index));
        return false;
    }
    const qsizetype before = boxes.size();
    const MovableBoxDataPtr item = boxes[index];
    for (const MovableBoxDataPtr& child : getChildrens(item->index)) {
        // An earlier deletion may have taken this child already (renumbering drops misplaced children).
        if (boxes.contains(child))
            deleteBox(child->index, true);
    }
    // The item itself, by identity: its children stand after it, so this is the record the index named.
    boxes.removeOne(item);
    restoreIndexSequence();
    if (!isSubprocess)
        notify();
    return boxes.size() != before;
}

namespace {
bool keepsChildren(const QString& type) {
    return type == QLatin1String("radio") || type == QLatin1String("approval") || type == QLatin1String("group");
}
} // namespace

void BOX_INTERFACE_PROVIDER::restoreIndexSequence() {
    QList<std::int64_t> misplaced;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const std::int64_t old = boxes[i]->index;
        if (old != i) {
            for (const MovableBoxDataPtr& b : boxes)
                if (b->parentindex == old)
                    b->parentindex = i;
        }
        boxes[i]->index = i;
        const std::int64_t parent = boxes[i]->parentindex;
        // A parent that names no record keeps no children either.
        if (parent >= 0 && (parent >= boxes.size() || !keepsChildren(boxes[parent]->type)))
            misplaced.append(i);
    }
    if (!misplaced.isEmpty())
        deleteMultipleBoxes(misplaced);
}

bool BOX_INTERFACE_PROVIDER::deleteMultipleBoxes(QList<std::int64_t> positions) {
    for (std::int64_t p : std::as_const(positions)) {
        if (!validPosition(p)) {
            zorvDebugPrint(QStringLiteral("deleteMultipleBoxes() no item at ") + QString::number(p));
            return false;
        }
    }
    const qsizetype before = boxes.size();
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // Resolved up front: the deletions below renumber what stands after them.
    QList<MovableBoxDataPtr> items;
    for (std::int64_t p : std::as_const(positions))
        items.append(boxes[p]);
    for (qsizetype k = items.size() - 1; k >= 0; --k) {
        const MovableBoxDataPtr& item = items[k];
        if (!boxes.contains(item))
            continue;
        for (const MovableBoxDataPtr& child : getChildrens(item->index))
            if (boxes.contains(child))
                deleteBox(child->index);
        boxes.removeOne(item);
    }
    restoreIndexSequence();
    notify();
    return boxes.size() != before;
}

void BOX_INTERFACE_PROVIDER::removeChildsAt(std::int64_t parentIndex, int n) {
    const QList<MovableBoxDataPtr> children = getChildrens(parentIndex);
    if (n >= 0 && n < children.size())
        deleteBox(children[n]->index);
}

void BOX_INTERFACE_PROVIDER::deleteChildren(std::int64_t parentIndex) {
    for (const MovableBoxDataPtr& child : getChildrens(parentIndex))
        if (boxes.contains(child))
            deleteBox(child->index);
}

QList<MovableBoxDataPtr> BOX_INTERFACE_PROVIDER::getChildrens(std::int64_t index) const {
    QList<MovableBoxDataPtr> out;
    for (const MovableBoxDataPtr& b : boxes)
        if (b->parentindex == index)
            out.append(b);
    return out;
}

std::optional<int> BOX_INTERFACE_PROVIDER::getChildID(std::int64_t index) const {
    if (!validPosition(index)) {
        zorvDebugPrint(QStringLiteral("getChildID() no item at ") + QString::number(index));
        return -1;
    }
    const MovableBoxDataPtr& item = boxes[index];
    if (item->parentindex < 0)
        return std::nullopt;
    const QList<MovableBoxDataPtr> siblings = getChildrens(item->parentindex);
    for (qsizetype i = 0; i < siblings.size(); ++i)
        if (siblings[i]->index == index)
            return int(i);
    return -1;
}

MovableBoxDataPtr BOX_INTERFACE_PROVIDER::getApprovalNode() const {
    for (const MovableBoxDataPtr& b : boxes)
        if (b->type == QLatin1String("approval"))
            return b;
    return nullptr;
}

bool BOX_INTERFACE_PROVIDER::hasApprovalSequence() const { return getApprovalNode() != nullptr; }

// ---- values

namespace {

const Json* entryValue(const Json& entry) {
    if (!entry.is_object())
        return nullptr;
    const auto it = entry.find("value");
    return it == entry.end() ? nullptr : &*it;
}

bool anyEntry(const BoxJsonListPtr& list, bool (*set)(const Json* value)) {
    if (!list || !list->is_array())
        return false;
    return std::any_of(list->begin(), list->end(), [set](const Json& e) { return set(entryValue(e)); });
}

} // namespace

bool BOX_INTERFACE_PROVIDER::checkInputValues() const {
    const auto notFalse = [](const Json* v) { return !(v && v->is_boolean() && !v->get<bool>()); };
    const auto notEmptyText = [](const Json* v) {
        return !(v && v->is_string() && v->get_ref<const std::string&>().empty());
    };
    for (const MovableBoxDataPtr& b : boxes) {
        if (!b->value.is_null())
            return true;
        if (anyEntry(b->listitems, notFalse) || anyEntry(b->radioitems, notFalse) ||
            anyEntry(b->formatitems, notEmptyText))
            return true;
    }
    return false;
}

void BOX_INTERFACE_PROVIDER::resetInputValues() {
    const auto setAll = [](const BoxJsonListPtr& list, const Json& value) {
        if (!list || !list->is_array())
            return;
        for (Json& e : *list)
            if (e.is_object())
                e["value"] = value;
    };
    for (const MovableBoxDataPtr& b : boxes) {
        b->value = Json();
        setAll(b->listitems, false);
        setAll(b->radioitems, false);
        setAll(b->formatitems, "");
    }
    notify();
}

QString BOX_INTERFACE_PROVIDER::getPreviewFormatResult(const Json& formatItems, const QString& formatCode) {
    QString code = formatCode;
    if (!formatItems.is_array())
        return code;
    int number = 0;
    for (const Json& entry : formatItems) {
        ++number;
        const Json* v = entryValue(entry);
        QString text = v ? model_json::textOf(*v) : QStringLiteral("null");
        if (text.isEmpty() || text == QLatin1String("false"))
            text = QStringLiteral("000");
        code.replace(QStringLiteral("${value%1}").arg(number), text);
    }
    return code;
}

// ---- names

namespace {

QString numbered(const QString& stem, const QStringList& names) {
    std::set<int> used;
    for (const QString& n : names) {
        if (n.size() != stem.size() + 2 || !n.startsWith(stem))
            continue;
        const QChar a = n.at(stem.size());
        const QChar b = n.at(stem.size() + 1);
        if (a.isDigit() && b.isDigit() && a.unicode() < 128 && b.unicode() < 128)
            used.insert((a.unicode() - '0') * 10 + (b.unicode() - '0'));
    }
    int free = 1;
    while (used.count(free))
        ++free;
    return stem + (free < 10 ? QStringLiteral("0") + QString::number(free) : QString::number(free));
}

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

QString withoutTrailingDigits(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && isAsciiDigit(name.at(end - 1)))
        --end;
    return name.left(end);
}

} // namespace

QString BOX_INTERFACE_PROVIDER::uniqueNameAmong(const QString& base, const QStringList& pending) const {
    QStringList names = pending;
    for (const MovableBoxDataPtr& b : boxes)
        names.append(b->name);
    if (!names.contains(base))
        return base;
    return numbered(base, names);
}

QString BOX_INTERFACE_PROVIDER::generatedNameAmong(const QString& name, const QStringList& pending) const {
    QString result;
    const bool numberedStem = name.contains(QLatin1Char('_')) && name.size() >= 2 &&
                              isAsciiDigit(name.at(name.size() - 1)) && isAsciiDigit(name.at(name.size() - 2));
    const QString stem = withoutTrailingDigits(name);
    if (numberedStem) {
        QStringList names = pending;
        for (const MovableBoxDataPtr& b : boxes)
            names.append(b->name);
        result = numbered(stem, names);
    } else {
        result = uniqueNameAmong(stem, pending);
    }
    zorvDebugPrint(QStringLiteral("Generated name: ") + result);
    return result;
}

QString BOX_INTERFACE_PROVIDER::printGeneratedName(const QString& name) const { return generatedNameAmong(name, {}); }

QString BOX_INTERFACE_PROVIDER::generateUniqueName(const QString& base) const { return uniqueNameAmong(base, {}); }
