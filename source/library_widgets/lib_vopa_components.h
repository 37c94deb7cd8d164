#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Profile pictures are rounded squares: corner radius 20.5/48 of the side.
double vopaProfileCornerRadius(double side);

// A network picture loaded through the installed image source (the long-lived file cache), with
// the loading spinner while it loads and a default picture when it fails.
class VopaNetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class Fit { cover, contain };
    VopaNetworkImage(const QString& url, const QPixmap& errorPicture, Fit fit, double clipRadius,
                     QWidget* parent = nullptr);

    enum class State { loading, loaded, failed };
    State state() const { return m_state; }
    QString url() const { return m_url; }
    // The loader's answer; a null image means the picture failed.
    void imageArrived(const QImage& image);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void start();

    QString m_url;
    QPixmap m_error;
    QPixmap m_picture;
    Fit m_fit;
    double m_radius;
    State m_state = State::loading;
    QWidget* m_spinner = nullptr;
    // The clipped, scaled picture at the widget's size: smooth scaling of a large picture is far too
    // slow to repeat on every paint of a list.
    QPixmap m_drawn;
};

struct VopaProfileThumbOptions {
    std::optional<QPixmap> errorDefalut; // the system's spelling
    std::function<void()> onProfileEvent;
    double scale = 1.0;
    double size = 34.0;
};

// A tappable square of side size × scale with the picture of `url`.
QWidget* commonProfileThumbImageWidget(const QString& url, const VopaProfileThumbOptions& options = {},
                                       QWidget* parent = nullptr);

// The loading placeholder: a 24 × 24 spinner, inside a 16:9 box when a width is given.
QWidget* placeholderCNI(std::optional<double> width = std::nullopt, QWidget* parent = nullptr);

// The picture for the connection: the thumbnail off Wi-Fi when there is one, else the full picture.
QString vopaImageContainerSource(const QString& imageUrl, const QString& thumbUrl, bool onWifi);
QWidget* vopa_buildImageContainer(const QString& imageUrl, const QString& thumbUrl, double width, double height,
                                  double radius, std::optional<QColor> bgColor = std::nullopt,
                                  QWidget* parent = nullptr);

// What the count badge shows: empty below the lower bound, "+999" from 1000 on.
QString vopaCountLabelText(int count, bool useOne);
// 14 px up to 99, 13 px from 100 on.
int vopaCountLabelFontSize(int count);

class VopaCountLabelWidget : public QWidget {
    Q_OBJECT
public:
    VopaCountLabelWidget(int count, QColor color = QColor::fromRgba(0xFF6EA9E6), bool useOne = false,
                         double scale = 1.0, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_count;
    QColor m_color;
    double m_scale;
    QString m_text;
};

// An icon in a 50-px wide box with a red count over its top right corner when the count is above 0.
QWidget* zorv_badgeIcon_Widget(int count, QWidget* icon, QWidget* parent = nullptr);

struct VopaEmptyInformationOptions {
    std::optional<QColor> color;
    bool processing = false;
    std::optional<QSizeF> size;
    std::optional<QColor> textColor;
};
QWidget* vopaEmptyInformationWidget(const QString& message, const VopaEmptyInformationOptions& options = {},
                                    QWidget* parent = nullptr);

// Rows of equal columns.
struct VopaGridMetrics {
    int columns = 0;
    double itemWidth = 0;
    int rows = 0;
};

class VopaWidgetBuilder {
public:
    // The grid maths for a screen width W: at least one column.
    static VopaGridMetrics metrics(double screenWidth, bool landscape, double itemWidth, int itemCount);

    // Lays out the items in rows; `builder(index, width)` makes one item's component.
    static QList<QWidget*> dynamic_widgetbuilder(int itemCount, const std::function<QWidget*(int, double)>& builder,
                                                 double itemWidth, const QWidget* context, QWidget* parent = nullptr);
};

// A tag of a box card: its label and its width (label width + 32; 0 for the overflow tag).
class VopaTagWidget : public QWidget {
    Q_OBJECT
public:
    VopaTagWidget(QWidget* child, double width, QWidget* parent = nullptr);
    double tagWidth() const { return m_width; }

private:
    double m_width;
};
