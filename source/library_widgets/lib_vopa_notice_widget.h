#pragma once

#include "lib_data/vopa_file_cache.h"
#include "models/model_group.h"
#include "models/model_user.h"

#include <QCoroTask>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

using VopaNoticeAction = std::function<void()>;

// The named arguments of the banner.
struct VopaNoticeBannerOptions {
    bool isGIF = false;
    // Accepted and not kept.
    QString thumbImageUrl;
};

// The active notice of a room over its messages: folded to an icon, shown as one row, or shown
// expanded with the owner, the large picture and the two functions. The folding is stored by the
// banner itself in the room's `notice_visible` preference (true = folded).
class VopaNoticeArticleItem : public QWidget {
    Q_OBJECT
public:
    enum class Sign { campaign, link, thumbnail };

    VopaNoticeArticleItem(QString description, QString groupcode, QString image, bool isFolded, QString link,
                          VopaNoticeAction onDoNotOpenAgain, VopaNoticeAction onTapLink, VopaNoticeAction onTap,
                          VopaNoticeAction onTapImage, QString roomcode, UserPtr owner,
                          VopaNoticeBannerOptions options = {}, QWidget* parent = nullptr);

    // ---- what the looks decide (tests read them)
    bool isFolded() const { return m_isFolded; }
    bool isExpanded() const { return m_isExpanded; }
    bool isGIF() const { return m_isGIF; }
    Sign sign() const;
    QColor textColor() const;
    // The text as shown: line feeds turned into blanks.
    QString shownText() const;
    // The owner's name, or the current group's name followed by " 구성원 아님.".
    // `forScreen`: the written names isolated, as the banner shows them.
    QString ownerLine(bool forScreen = false) const;
    double noticeWidth() const { return m_noticeWidth; }
    const GroupMain& currentGroupInfo() const { return m_currentGroupInfo; }
    // The screen size the width follows; the window's when unset.
    void setScreenSize(QSize size);

    // ---- the user's taps
    void tapText();
    void tapRow();
    void tapExpand();
    void tapLargeImage();
    void tapDoNotOpenAgain();
    void tapFold();
    void tapFolded();

    // Done when the cache lookup of the image has ended (tests).
    bool isCacheLookupDone() const { return m_cacheDone; }
    std::optional<QString> cachedFilePath() const { return m_cachedFilePath; }

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* buildFolded();
    QWidget* buildMainRow();
    QWidget* buildFunctions();
    QLabel* pictureLabel(QSize size, int spinner);
    void showPicture(QLabel* label, QSize size, int spinner);
    QCoro::Task<void> _initializeCache(QString url);
    QCoro::Task<void> loadPicture(QPointer<QLabel> label, QSize size);
    void storeFolded(bool folded);
    double computeWidth() const;

    QString m_description;
    QString m_groupcode;
    QString m_image;
    QString m_link;
    VopaNoticeAction m_onDoNotOpenAgain;
    VopaNoticeAction m_onTapLink;
    VopaNoticeAction m_onTap;
    VopaNoticeAction m_onTapImage;
    QString m_roomcode;
    UserPtr m_owner;
    bool m_isGIF = false;
    bool m_isFolded = false;
    bool m_isExpanded = false;

    GroupMain m_currentGroupInfo;
    std::optional<QString> m_cachedFilePath;
    std::optional<VopaCachedFile> m_cachedFile;
    bool m_cacheDone = false;
    bool m_cacheFailed = false;
    double m_noticeWidth = 0;
    std::optional<QSize> m_screenSize;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
};
