#pragma once

#include "views/mobile_main/view_vopa_userprofile_zoom.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QScrollArea;
class QVariantAnimation;
class MediaViewer;

// The decisions of the media viewer, apart from the widgets: the items and the page shown, the menu
// and its delayed checks, the zoom rules, the thumbnail repair and the GIF cache.
class MediaViewerState : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    // `writeBack` receives every key the viewer writes into an item, so the caller's maps follow.
    MediaViewerState(QList<Json> items, int index, bool desktop,
                     std::function<void(int, const char*, const Json&)> writeBack = {}, QObject* parent = nullptr);

    const QList<Json>& items() const { return m_items; }
    const Json& item(int i) const { return m_items.at(i); }
    bool desktop() const { return m_desktop; }
    void setDesktop(bool d) { m_desktop = d; }

    VopaZoomController* zoomController() const { return m_zoom; }
    VopaScaleStateController* scaleStateController() const { return m_scaleState; }
    QVariantAnimation* animation() const { return m_animation; }

    int currentIndex = 0;
    bool hasMsgcode = false;
    double currentScale = 1.0;
    double rightButtonOpacity = 0.3;
    double leftButtonOpacity = 0.3;
    bool isBusy = false;
    bool isMenuVisible = true;
    int selectedThumbnail = 0;
    QList<std::optional<QString>> cachedFiles;

    // The pan position is off its base by more than half a pixel.
    bool panned() const;
    // "" with fewer than two items, else "3/12".
    QString title() const;
    static bool isGif(const QString& file);
    // The item's content type after the missing-information repair ("IMAGE" by default).
    QString contentType(int i);
    // The strip's thumbnail address of item i (and its code); writes `infomation` and `thumb_w64`.
    QString thumbnailUrl(int i, QString* code = nullptr);
    // The map the video page gets for a VIDEO item.
    Json videoMap(int i);
    // Items from messages load only http and https addresses; others also assets and local files.
    bool sourceAllowed(int i) const;
    void setItemKey(int i, const char* key, const Json& value);

    void checkMenustate();
    void toggleMenu();
    void toggleMenu2();
    void offMenuVideoMode();
    void goBack();
    void onPageChanged(int page);
    void onThumbnailTap(int i);
    void onScreenDoubleTapDown();
    void wheel(double deltaY);
    void scaleStateChanged(VopaScaleState s);
    void LshowButton();
    void LhideButton();
    void RshowButton();
    void RhideButton();
    // The strip's target offset for index i, or none when the strip keeps its place.
    static std::optional<double> centerOffset(int i, int count, double width, double current);
    void scrollToCenter(int i);
    QCoro::Task<std::optional<QString>> initializeCache(int i);

    // What the strip of the widget offers scrollToCenter; unset: not on screen.
    std::function<bool()> stripOnScreen;
    std::function<double()> stripOffset;
    std::function<void(double)> jumpStrip;
    std::function<double()> screenWidth;
    // The pager's turn to page i without animation.
    std::function<void(int)> jumpPager;

signals:
    void changed();
    void thumbnailChanged();

private:
    void setMenuVisible(bool v);
    void runMenuCheck();

    QList<Json> m_items;
    bool m_desktop = true;
    std::function<void(int, const char*, const Json&)> m_writeBack;
    VopaZoomController* m_zoom = nullptr;
    VopaScaleStateController* m_scaleState = nullptr;
    QVariantAnimation* m_animation = nullptr;
};

// The full-screen gallery over attachment maps.
class MediaViewer : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    MediaViewer(QList<Json> items, int index, std::function<void(int, const char*, const Json&)> writeBack = {},
                QWidget* parent = nullptr);
    ~MediaViewer() override;
    MediaViewerState* state() const { return m_state; }
    VopaZoomPager* pager() const { return m_pager; }
    bool landscape() const { return width() > height(); }
    QWidget* thumbnailStrip() const;

    // The save and share sheet on the shown item.
    void showActionSheet();
    enum class SaveOutcome { saved, cancelled, failed };
    // Fetches and saves one picture.
    QCoro::Task<SaveOutcome> saveImage(QString url, QString userText);
    // The proposed file name of a save.
    static QString proposedSaveName(const QString& userText, const QString& timeText, const QString& extension);
    // The extension of a saved item: the address's when plain, else the information's, else the reply's type.
    static QString saveExtension(const QString& url, const Json& infomation, const QByteArray& contentType);
    QCoro::Task<void> saveAction();
    QCoro::Task<void> shareAction(QPointer<QWidget> sheet);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;

private:
    VopaZoomPage* buildPage(int i);
    QCoro::Task<void> loadImage(QPointer<VopaZoomPage> page, QString file, bool local);
    static QCoro::Task<void> decodeInto(QPointer<VopaZoomPage> page, QByteArray bytes);
    QCoro::Task<void> loadGif(QPointer<VopaZoomPage> page, int i);
    void rebuild();
    void buildStrip();

    MediaViewerState* m_state = nullptr;
    VopaZoomPager* m_pager = nullptr;
    QWidget* m_overlay = nullptr; // bars and buttons, rebuilt on every change
    QScrollArea* m_strip = nullptr;
    QList<QWidget*> m_cells;
    QPointer<QWidget> m_rememberedContext;
};
