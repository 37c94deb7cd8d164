#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>

// A JSON list held by reference: records made from one another (copyWith, setData) share the very list,
// so an entry changed in place through one is seen through all of them.
using BoxJsonListPtr = std::shared_ptr<nlohmann::ordered_json>;
// A new empty list of its own.
BoxJsonListPtr makeBoxJsonList();
BoxJsonListPtr makeBoxJsonList(nlohmann::ordered_json list);

// The two colour conversions of the item map.
namespace ColorUtils {
// "#RRGGBB": the alpha is dropped.
QString colorToHex(const QColor& color);
// Six or seven characters get an opaque alpha put in front; every text loses its first "#". None when
// what is left is not hexadecimal.
std::optional<QColor> colorFromString(const QString& text);
} // namespace ColorUtils

struct MovableBoxData;
// The items of the open document are shared: the store's lists, the frames and the fill-in controls
// change the same records in place.
using MovableBoxDataPtr = std::shared_ptr<MovableBoxData>;

// What copyWith may change; a member left empty (or holding null) keeps the source's value.
struct MovableBoxChanges {
    std::optional<QString> align;
    std::optional<bool> bNecessity;
    std::optional<QColor> color;
    std::optional<bool> focus;
    std::optional<double> fontScale;
    std::optional<QString> formatCode;
    BoxJsonListPtr formatItems;
    BoxJsonListPtr forwardsUserCodes;
    std::optional<double> height;
    std::optional<bool> isAlterFlag;
    std::optional<std::int64_t> limitCount;
    BoxJsonListPtr listItems;
    std::optional<QString> name;
    std::optional<std::int64_t> parentIndex;
    BoxJsonListPtr radioItems;
    BoxJsonListPtr targetUserCodes;
    std::optional<QString> type;
    // The empty text clears the value.
    std::optional<nlohmann::ordered_json> value;
    std::optional<double> width;
};

// One input item on a page of a box document, in page units of a page 1280 wide.
struct MovableBoxData {
    std::int64_t pageindex = 1;
    std::int64_t index = 0;
    std::int64_t parentindex = -1;
    QColor color = QColor::fromRgba(0xFF6EA9E6);
    // Where and how big the item was before a transform; never written.
    std::optional<QPointF> bufferOffset;
    std::optional<QSizeF> bufferSize;
    double px = 0;
    double py = 0;
    double width = 0;
    double height = 0;
    double fontscale = 1.0;
    bool visible = false;
    bool focus = false;
    bool isselected = false;
    QString name;
    QString type = QStringLiteral("text");
    bool bnecessity = false;
    bool isalterflag = false;
    std::int64_t limitcount = -1;
    std::int64_t targetgroupid = 0;
    QString targetuserid = QStringLiteral("0");
    BoxJsonListPtr targetusercodes = makeBoxJsonList();
    BoxJsonListPtr forwardsusercodes = makeBoxJsonList();
    nlohmann::ordered_json value;
    BoxJsonListPtr listitems = makeBoxJsonList();
    BoxJsonListPtr radioitems = makeBoxJsonList();
    BoxJsonListPtr formatitems = makeBoxJsonList();
    QString formatcode;
    QString align = QStringLiteral("CENTER");

    // None, with one debug line naming the key, when a required key is missing or a value has the wrong kind.
    static std::optional<MovableBoxData> fromJson(const nlohmann::ordered_json& json);
    // The stored form: "isselected" always false, the colour without its alpha, no buffers.
    nlohmann::ordered_json toJson() const;

    // A new record that shares this one's lists unless new ones are given; position, page, index, the
    // flags visible and isselected and the target ids stay, the buffers do not come along.
    MovableBoxDataPtr copyWith(const MovableBoxChanges& changes = {}) const;
    // Every field, with lists of its own.
    MovableBoxDataPtr deepCopy() const;

    // A value whose text form is not empty. A list's "..." means nothing was chosen and is empty; a
    // checkbox holding false was answered and is filled.
    bool isFilled() const;
};
