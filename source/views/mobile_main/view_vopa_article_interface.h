#pragma once

#include "models/model_chat_message.h"
#include "models/model_user.h"
#include "models/vopa_chat_data.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTextEdit;
class QVBoxLayout;

// One room notice as the banner, the list and the cards read it.
struct VopaNoticeEntry {
    QString articlecode;
    QString msgcode;
    QString usercode;
    QString link;
    QString image;
    // Only in the entries the chat room builds.
    QString thumb;
    QString description;
    UserPtr owner;
    QString time;
    // The notice record, its `time` set to its `modifydate`.
    nlohmann::ordered_json contents = nlohmann::ordered_json::object();

    QString state() const;
};
using VopaNoticeEntries = QList<VopaNoticeEntry>;

// A member of a record as text (codes may come as numbers); empty when absent.
QString vopaNoticeText(const nlohmann::ordered_json& record, const char* key);
// The entry of a notice record whose state is not "D" and whose message is among `messages`.
std::optional<VopaNoticeEntry> vopaNoticeEntryOf(const nlohmann::ordered_json& record, const ChatMessageList& messages,
                                                 const QString& groupcode, bool withThumb);
// "notice_registration", "notice_disable" or "notice_delete" by the new state.
QString vopaNoticeTaskCode(const QString& state);
// A card's text: the first 100 characters and "..." when longer.
QString vopaNoticeCardText(const QString& description);
// Whether an image address gets an image block.
bool vopaNoticeShowsImage(const QString& image);

// One entry of the notice menu.
struct VopaNoticeMenuEntry {
    QString label;
    QString icon;
    QString value;
    bool dividerBelow = false;
};
// The menu for a notice (none: a plain message), the signed-in user being `signedIn`.
QList<VopaNoticeMenuEntry> vopaNoticeMenuEntries(const VopaNoticeEntry* notification, const QString& signedIn);

// The notice list page of a room: "공지 목록", rebuilt from the server on every reload into the
// chat room's own list of entries.
class VopaArticleListView : public QWidget {
    Q_OBJECT
public:
    VopaArticleListView(VopaChatDataPtr chatData, Articletype articletype, QString title,
                        std::shared_ptr<VopaNoticeEntries> notices, QWidget* parent = nullptr);

    QCoro::Task<void> updateAricleView(QString where, QString articlecode = {});
    const VopaNoticeEntries& notices() const { return *m_notices; }
    // The shown cards, in order.
    QList<QWidget*> articleWidgets() const;
    int reloadCount() const { return m_reloads; }

signals:
    void reloaded();

private:
    void rebuildPage();

    VopaChatDataPtr chatData;
    Articletype articletype;
    QString title;
    std::shared_ptr<VopaNoticeEntries> m_notices;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_listHost = nullptr;
    int m_reloads = 0;
};

using VopaArticleUpdated = std::function<void(QString where, QString articlecode)>;

// The common part of a card and the detail view: the picture cache lookup, the menu and its steps.
class VopaArticleBase : public QWidget {
    Q_OBJECT
public:
    VopaArticleBase(Articletype articletype, VopaNoticeEntry notice, QString description, UserPtr owner,
                    QWidget* parent = nullptr);

    // Runs a chosen menu value ("copy", "share", "set_notification", "remove_notification",
    // "delete_notification").
    QCoro::Task<void> runMenuValue(QString value);
    QList<VopaNoticeMenuEntry> menuEntries() const;
    virtual QCoro::Task<bool> _setChatNotify(QString roomcode, QString msgcode, QString articlecode,
                                             QString state) = 0;
    const VopaNoticeEntry& notice() const { return m_notice; }
    bool isCacheLookupDone() const { return m_cacheDone; }
    bool isGIF() const { return m_isGIF; }

protected:
    void _showPopupMenu(QPoint globalPosition);
    void _copyToClipboard();
    void _ShareToClipboard();
    void _shareMessage(const QString& text);
    QCoro::Task<void> _shareImage(QString url, QString owner, QString text);
    QCoro::Task<void> _initializeCache(QString url, QString logName);
    QLabel* pictureLabel(QSize size, QWidget* parent);
    QWidget* buildHeader(QWidget* parent, bool showMenu);
    QString ownerName() const;
    // The one item the media viewer opens on for the notice's image.
    nlohmann::ordered_json mediaItem() const;
    // The card's share acts on the owner name even when it is empty; the detail view does not.
    virtual bool sharesWithoutOwner() const = 0;
    virtual const VopaNoticeEntry* menuNotice() const = 0;

    Articletype articletype;
    VopaNoticeEntry m_notice;
    QString description;
    UserPtr owner;
    std::optional<QString> cachedFilePath;
    bool m_cacheDone = false;
    bool m_isGIF = false;
};

// One card of the list.
class VopaArticleItem : public VopaArticleBase {
    Q_OBJECT
public:
    VopaArticleItem(Articletype articletype, bool isActive, UserPtr owner, VopaChatDataPtr chatData,
                    VopaNoticeEntry notice, QString description, VopaArticleUpdated onUpdated,
                    QWidget* parent = nullptr);

    bool isActive() const { return m_isActive; }
    QCoro::Task<bool> _setChatNotify(QString roomcode, QString msgcode, QString articlecode, QString state) override;
    // A release on the image at the horizontal screen position `x`.
    void tapImageAt(double x, double screenWidth);
    void openDetailView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool sharesWithoutOwner() const override { return true; }
    const VopaNoticeEntry* menuNotice() const override { return &m_notice; }

private:
    bool m_isActive = false;
    VopaChatDataPtr chatData;
    VopaArticleUpdated onUpdated;
};

// The detail view of a notice or of one long message, in the bottom sheet.
class VopaArticleView : public VopaArticleBase {
    Q_OBJECT
public:
    VopaArticleView(Articletype articletype, VopaNoticeEntry notice, QString description, UserPtr owner,
                    VopaChatDataPtr chatDriver = nullptr, QString titlelabel = QStringLiteral("전체보기"),
                    QWidget* parent = nullptr);

    QCoro::Task<bool> _setChatNotify(QString roomcode, QString msgcode, QString articlecode, QString state) override;
    bool showsMarkdown() const { return m_markdown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool sharesWithoutOwner() const override { return false; }
    const VopaNoticeEntry* menuNotice() const override {
        return articletype == Articletype::notification ? &m_notice : nullptr;
    }

private:
    void fitBody();

    VopaChatDataPtr chatDriver;
    QString titlelabel;
    QPointer<QTextEdit> m_bodyText;
    bool m_markdown = false;
};

// Opens the detail view of a message's text from the chat room.
void installVopaArticleViews();
