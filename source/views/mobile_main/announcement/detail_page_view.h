#pragma once

#include "views/mobile_main/announcement/detail_page_state.h"

#include <QGraphicsView>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class VopaDetailHtmlView;

// Text cut to a number of lines with an ellipsis at the end of the last.
class VopaLinesLabel : public QWidget {
    Q_OBJECT
public:
    VopaLinesLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(std::max(1, width()))); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList linesFor(int width) const;
    QString m_text;
    int m_maxLines;
};

// One image of the image column: full width, as tall as its picture's proportions, through the
// file cache; the spinner while it loads, the default picture when it cannot.
class VopaDetailImageTile : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };
    VopaDetailImageTile(const QString& address, VopaDetailPageState::Fit fit, bool zoomButton, QWidget* parent = nullptr);
    State state() const { return m_state; }
    QString address() const { return m_address; }
    QRectF zoomButtonRect() const;
    void imageArrived(const QImage& image);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

signals:
    void pressed(QPointF local);
    void tapped();
    void zoomTapped();
    void doubleTapped(QPointF local);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QString m_address;
    VopaDetailPageState::Fit m_fit;
    bool m_zoomButton;
    State m_state = State::loading;
    QImage m_image;
    QWidget* m_spinner = nullptr;
};

// The zoomable area: the page drawn through the state's transformation, panned with the scroll
// bars; Ctrl with the wheel, or a pinch, scales it while scale gestures are on.
class VopaZoomArea : public QGraphicsView {
    Q_OBJECT
public:
    VopaZoomArea(VopaDetailPageState* state, QWidget* page, QWidget* parent = nullptr);
    QWidget* page() const { return m_page; }
    void apply(const QTransform& matrix);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    void scaleAround(double factor, QPointF viewportPoint);
    void syncFromScroll();

    QPointer<VopaDetailPageState> m_state;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsProxyWidget* m_proxy = nullptr;
    QWidget* m_page = nullptr;
    QTimer m_wheelEnd;
    bool m_applying = false;
};

// A state with the arguments the jbedu, icems and goesw pages share, in their order.
template <typename State>
State* vopaArticleState(QString groupCode, QString boardLabel, QString articleUrl, QString siteHome, QString pageHtml) {
    auto* st = new State;
    st->groupCode = std::move(groupCode);
    st->boardLabel = std::move(boardLabel);
    st->articleUrl = std::move(articleUrl);
    st->siteHome = std::move(siteHome);
    st->pageHtml = std::move(pageHtml);
    return st;
}

// The layout of an article page shared by the five classes: the top bar, the title row, the body
// with the HTML view or the image column, the attachment box and the three round buttons.
class VopaDetailPageView : public QWidget {
    Q_OBJECT
public:
    ~VopaDetailPageView() override;

    VopaDetailPageState* pageState() const { return m_state; }
    // The page inside the zoomable area (its widgets live there).
    QWidget* page() const { return m_page; }
    VopaZoomArea* zoomArea() const { return m_zoom; }
    VopaDetailHtmlView* htmlView() const { return m_html; }
    QList<VopaDetailImageTile*> imageTiles() const;
    QList<QToolButton*> downloadButtons() const;
    QToolButton* linkButton() const { return m_link; }
    QToolButton* largerTextButton() const { return m_larger; }
    QToolButton* smallerTextButton() const { return m_smaller; }
    // Closes the sheet the page is shown in.
    void closePage();

signals:
    void pageClosed();

protected:
    // Takes the state (made by the class, with its constructor arguments set) and opens it.
    VopaDetailPageView(VopaDetailPageState* state, QWidget* parent);
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildBody();
    QWidget* buildAttachmentBox(QWidget* parent);
    QToolButton* roundButton(const QString& objectName, const QString& icon, const QString& label);
    void placeButtons();
    void onRedraw();

    VopaDetailPageState* m_state = nullptr;
    QWidget* m_page = nullptr;
    VopaZoomArea* m_zoom = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    VopaDetailHtmlView* m_html = nullptr;
    QWidget* m_attachments = nullptr;
    QToolButton* m_link = nullptr;
    QToolButton* m_larger = nullptr;
    QToolButton* m_smaller = nullptr;
    double m_builtOffset = 0;
    bool m_firstShown = false;
    bool m_landscapeBuilt = false;
};
