#pragma once

#include "views/desktop_main/box/models/model_box_main.h"
#include "views/desktop_main/box/models/model_box_response.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

// The step kinds of the undo history, as the history writes them.
namespace box_undo_kind {
inline constexpr char INIT[] = "INIT";
inline constexpr char LOADS_BOX_DATA[] = "LOADS_BOX_DATA";
inline constexpr char ADD_INPUT_ITEM[] = "ADD_INPUT_ITEM";
inline constexpr char DUPLICATE_INPUT_ITEM[] = "DUPLICATE_INPUT_ITEM";
inline constexpr char DELETE_INPUT_ITEM[] = "DELETE_INPUT_ITEM";
inline constexpr char MOVE_INPUT_ITEM[] = "MOVE_INPUT_ITEM";
inline constexpr char SIZE_UPDATE_INPUT_ITEM[] = "SIZE_UPDATE_INPUT_ITEM";
inline constexpr char WIDTH_UPDATE_INPUT_ITEM[] = "WIDTH_UPDATE_INPUT_ITEM";
inline constexpr char HEIGHT_UPDATE_INPUT_ITEM[] = "HEIGHT_UPDATE_INPUT_ITEM";
inline constexpr char TRANSFROM_EDIT_INPUT_ITEM[] = "TRANSFROM_EDIT_INPUT_ITEM";
inline constexpr char ATTRIBUTE_CHANGED_INPUT_ITEM[] = "ATTRIBUTE_CHANGED_INPUT_ITEM";
inline constexpr char COLOR_CHANGED_INPUT_ITEM[] = "COLOR_CHANGED_INPUT_ITEM";
} // namespace box_undo_kind

// One item of an undo step: the item's map as recorded, and the record read back from it once, which
// undo and redo copy instead of reading the map again. Immutable, so steps share the items that did not
// change between them.
struct BoxUndoItem {
    nlohmann::ordered_json map;
    MovableBoxData record;
};
using BoxUndoItemPtr = std::shared_ptr<const BoxUndoItem>;

// One step of the undo history: its kind word and every item as it was after the step's action, in list
// order, with "focus" and "isselected" false.
struct BoxUndoObject {
    QString kind;
    std::vector<BoxUndoItemPtr> snapshot;

    // The snapshot as a list of item maps.
    nlohmann::ordered_json snapshotMaps() const;
};

// The one box store behind every box screen: the open document and its items, the selection, the copy
// buffer, the undo history, the modes the screens share and the box pools. Listeners follow `changed()`.
class BOX_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    // The store of the run, made at first use; it answers the send pipeline whether a document is open.
    static BOX_INTERFACE_PROVIDER& factory();

    // A store of its own (tests and benchmarks); the pipeline does not ask it.
    explicit BOX_INTERFACE_PROVIDER(QObject* parent = nullptr);
    ~BOX_INTERFACE_PROVIDER() override;

    // Steps kept in the history; the oldest go first.
    static constexpr int kUndoLimit = 1024;

    bool boxDebugMode = false;
    // Written and read by the box lists directly, without a notice.
    double cardScale = 1.0;
    BoxMainPtr boxDocument;
    // {"usercode", "sketch_information"} maps shown over the current page.
    QList<nlohmann::ordered_json> sketches;
    bool isSelectMode = false;
    bool isTransformMode = false;
    bool isPreviewMode = false;
    QList<BoxUndoObject> undoBuffer;
    int undoIndex = 0;
    // Item maps, each with its direct children under "childrens".
    QList<nlohmann::ordered_json> copyBuffer;
    QList<MovableBoxDataPtr> selectedBoxes;
    QList<MovableBoxDataPtr> boxes;
    QList<BoxMainPtr> userBoxPool;
    QList<BoxUserResponsePtr> userRCVBoxPool;

    // Flags that notify only when they change.
    bool workSpaceOn() const { return m_workSpaceOn; }
    void setWorkSpaceOn(bool on);
    bool setCapturing() const { return m_setCapturing; }
    void setCapturingFlag(bool on);
    bool setPaintingMode() const { return m_setPaintingMode; }
    void setPaintingModeFlag(bool on);
    bool isVisible_AttributeSelection() const { return m_isVisible_AttributeSelection; }
    void setVisible_AttributeSelection(bool on);

    // Document.
    void setDocument(const BoxMain* box, bool replaceAuthor = false, bool usenotify = true);
    void setDocument(const BoxMainPtr& box, bool replaceAuthor = false, bool usenotify = true) {
        setDocument(box.get(), replaceAuthor, usenotify);
    }
    void resetDocument();

    // Items. An index names the record whose `index` is that value, which is also its position.
    MovableBoxDataPtr addBox(int page);
    void updateBox(std::int64_t index, const MovableBoxDataPtr& record, bool withNotify = true);
    void setPosition(std::int64_t index, QPointF offset);
    void setFocus(std::int64_t index);
    bool deleteBox(std::int64_t index, bool isSubprocess = false);
    void restoreIndexSequence();
    bool deleteMultipleBoxes(QList<std::int64_t> positions);
    void removeChildsAt(std::int64_t parentIndex, int n);
    void deleteChildren(std::int64_t parentIndex);
    QList<MovableBoxDataPtr> getChildrens(std::int64_t index) const;
    // None for a top-level item; -1 when the item is not among its parent's children or names no record.
    std::optional<int> getChildID(std::int64_t index) const;
    MovableBoxDataPtr getApprovalNode() const;
    bool hasApprovalSequence() const;

    // Values.
    bool checkInputValues() const;
    void resetInputValues();
    static QString getPreviewFormatResult(const nlohmann::ordered_json& formatItems, const QString& formatCode);

    // Names of copies.
    QString printGeneratedName(const QString& name) const;
    QString generateUniqueName(const QString& base) const;

    // Modes.
    void setSelectMode(bool on);
    void setTransformMode(bool on);
    void setPreviewMode(bool on);
    void setBoxDebugMode(bool on);
    void offPaintingMode();
    void setSketches(QList<nlohmann::ordered_json> list);
    void boxRedraw();
    void boxDebugPrint(const QString& value) const;
    bool boxDebugOn() const;

    // Selection.
    void addSelection(std::int64_t index);
    void deSelection(std::int64_t index);
    void clearSelection(const QString& description);
    void selectAll(int page, bool keep);
    void invertSelection(int page);
    void setSelectionFromSelectionCage(int page, QPointF corner, bool shift, double width, double height);

    // Copy buffer and duplication.
    void copyBoxes();
    bool pasteBoxes(int page);
    QList<std::int64_t> duplicateBox(std::int64_t index, bool autospacing = true);
    QList<std::int64_t> duplicateBoxes(const QList<std::int64_t>& indexes);

    // Undo history and transforms.
    void addUndoBuffer(const QString& kind, int page);
    void undo();
    void redo();
    // `openingDocument`: the maps are a document being opened, so the history starts anew with them as
    // its one step and cannot undo into another document's items.
    bool loadBoxData(std::optional<int> page, const nlohmann::ordered_json& maps, bool openingDocument = false);
    void moveSelection(const QString& keyLabel, bool fine);
    void setTransfromScale(double sx, double sy);
    void updateCoordinateBuffer();

    // Box pools. Newest first is by moditydate.
    QList<BoxMainPtr>& getSorteduserBoxPool();
    QList<BoxUserResponsePtr>& getSorteduserRCVBoxPool();
    // Drops the deleted boxes first. With a group: the first pooled box of it whose type does (isPublic)
    // or does not contain "PUBLIC"; without one, the newest such box of any group.
    BoxMainPtr getMostRecentlyUpdatedBox(const QString& groupcode, bool isPublic = false);
    // Drops the deleted responses first; the newest one, of that box when a box code is given.
    BoxUserResponsePtr getMostRecentlyUpdatedRCVBox(const QString& targetBoxCode = {});
    // A record of a pooled key is copied onto the pooled one; a new key's record itself is pooled.
    void addUserBoxPool(const BoxMainPtr& box);
    void addUserRCVBoxPool(const BoxUserResponsePtr& response);
    void addAllUserRCVBoxPool(const QList<BoxUserResponsePtr>& responses);
    // The list becomes the pool, without its deleted records, newest first.
    void setUserBoxPool(QList<BoxMainPtr> boxes);
    void setUserRCVBoxPool(QList<BoxUserResponsePtr> responses);
    // The pooled boxes of that code, each with its responses from the pool.
    QList<BoxMainPtr> getBoxFromPool(const QString& boxcode);
    // The box's responses that are not deleted, in pool order.
    QList<BoxUserResponsePtr> getRCVboxFromPool(const QString& boxcode) const;
    // With a user code, that user's responses to the box whatever their del_yn.
    QList<BoxUserResponsePtr> getUserRCVboxFromPool(const QString& boxcode, const QString& usercode) const;
    // The pooled response of that key, or nullptr.
    BoxUserResponsePtr findPooledResponse(const QString& boxcode, const QString& rescode) const;
    BoxMainPtr findPooledBox(const QString& boxcode) const;

    // While one lives, findPooledBox answers from an index of the own-box pool as it stood when the
    // scope opened: for one synchronous pass that changes no pool (a list's build of many cards), so
    // that looking up each card's box is not a scan of the pool each. Scopes nest; the outer one counts.
    class PoolLookupScope {
    public:
        explicit PoolLookupScope(BOX_INTERFACE_PROVIDER& store);
        ~PoolLookupScope();
        PoolLookupScope(const PoolLookupScope&) = delete;
        PoolLookupScope& operator=(const PoolLookupScope&) = delete;

    private:
        BOX_INTERFACE_PROVIDER& m_store;
        QHash<QString, BoxMainPtr> m_index;
        bool m_owner = false;
    };

signals:
    void changed();

private:
    class DocumentProbe;
    const QHash<QString, BoxMainPtr>* m_poolIndex = nullptr;

    void notify() { emit changed(); }
    // The first record with that index, or nullptr.
    MovableBoxDataPtr findByIndex(std::int64_t index) const;
    bool validPosition(std::int64_t position) const { return position >= 0 && position < boxes.size(); }
    // Copy names seen against the items and the names of copies not appended yet.
    QString generatedNameAmong(const QString& name, const QStringList& pending) const;
    QString uniqueNameAmong(const QString& base, const QStringList& pending) const;
    // A new unselected record from `source` for a copy: no value, lists of its own, a new colour.
    MovableBoxDataPtr copyForDuplicate(const MovableBoxData& source, const QString& name) const;
    BoxUndoObject snapshotStep(const QString& kind) const;
    void showStep();

    bool m_workSpaceOn = false;
    bool m_setCapturing = false;
    bool m_setPaintingMode = false;
    bool m_isVisible_AttributeSelection = false;
};

#define BOX_INTERFACE_INSTANCE (BOX_INTERFACE_PROVIDER::factory())
