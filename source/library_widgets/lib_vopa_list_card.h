#pragma once

#include "models/model_vopaListCardModel.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSpacerItem;

// What a card reads of the room behind it.
struct VopaListCardRoom {
    QString roomcode;
    QString groupcode;
    QString roomtype; // "1" public room of a group, "2" personal room
    QString privateKind; // the room's `private` value
    QStringList membercodes;
};

struct VopaListCardOptions {
    int badge = 1;
    QColor baseColor = Qt::transparent;
    QColor descriptionColor = QColor::fromRgba(0xFF505050);
    bool favorite = false;
    int member_count = 0;
    QPointer<VopaListCardModel> model;
    bool mute = false;
    std::function<void()> onUserListPressed;
    QString overridedimageUrl;
    bool pined = false;
    std::optional<VopaListCardRoom> roomInfo;
    QString selectionCode;
    std::optional<QColor> titleColor;
    QString updatetime = QStringLiteral("1분전");
    bool use_checkbutton = false;
};

// The one row component of every room, group, user and picker list.
class VopaListCardWidget : public QWidget {
    Q_OBJECT
public:
    VopaListCardWidget(const QString& description, const QString& image, std::function<void()> onTap,
                       const QString& thumbnail, const QString& title, VopaListCardType type,
                       VopaListCardOptions options = {}, QWidget* parent = nullptr);

    const std::optional<VopaListCardRoom>& roomInfo() const { return m_options.roomInfo; }
    VopaListCardType type() const { return m_type; }

    // Whether the composite member avatar is used instead of a single picture.
    static bool usesCompositeAvatar(const VopaListCardOptions& options);
    // Card width rules: the member chip (wide, > 280) and the time column (roomy, > 256).
    static bool showsMemberChip(VopaListCardType type, const VopaListCardOptions& options, int width);
    static bool showsTimeColumn(VopaListCardType type);

    // The check icon last built: "checked", "unchecked" or "blank" (no model).
    QString checkIconState() const { return m_checkState; }
    bool memberChipVisible() const;
    bool timeVisible() const;
    bool gapVisible() const;

    // The composite avatar of a room (group code, member codes); the room list installs it.
    using CompositeAvatarFactory = std::function<QWidget*(const QString&, const QStringList&, QWidget*)>;
    static void setCompositeAvatarFactory(CompositeAvatarFactory factory);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refreshCheck();
    void applyWidth(int width);

    QString m_description;
    QString m_thumbnail;
    QString m_title;
    VopaListCardType m_type;
    VopaListCardOptions m_options;
    std::function<void()> m_onTap;
    QString m_checkState = QStringLiteral("blank");
    QLabel* m_check = nullptr;
    QSpacerItem* m_chipGap = nullptr;
    QWidget* m_chip = nullptr;
    QSpacerItem* m_wideGap = nullptr;
    QWidget* m_timeColumn = nullptr;
    QLabel* m_time = nullptr;
    QWidget* m_badgeOnly = nullptr;
};
