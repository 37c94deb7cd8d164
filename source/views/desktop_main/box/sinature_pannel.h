#pragma once

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_value_holder.h"
#include "platform/vopa_free_hand_canvas.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class VopaFreeHandCanvasView;

// Signatures arrive in other users' responses, so a value is drawn only when it is a plain drawing:
// SVG text of at most 256 KB, without a DOCTYPE or entity declarations, pictures, scripts, foreign
// objects or references to anything outside the text. Anything else is refused with one debug line.
// The fill-in controls, the preview below and the PDF export all draw through this one check.
namespace sinature_pannel {

inline constexpr qsizetype kMaxSignatureSvgBytes = 256 * 1024;

bool isDrawableSignatureSvg(const QString& svg);

// The signature drawn to a picture of `size`, fitted with its proportions kept; a null image when
// the check refuses it or it does not read. Safe off the UI thread.
QImage renderSignatureSvg(const QString& svg, const QSize& size);

// The exports of a signature pad, 512 by 256 pixels.
inline constexpr QSize kExportSize(512, 256);
// The whole drawing area mapped onto a white picture; none without strokes.
std::optional<QByteArray> exportWhitePng(const VopaFreeHandController& pad);
// The strokes scaled to fill a transparent picture; none without strokes.
std::optional<QByteArray> exportFittedPng(const VopaFreeHandController& pad);

} // namespace sinature_pannel

using VopaTextHolder = VopaValueHolder<QString>;
using VopaBytesHolder = VopaValueHolder<QByteArray>;

// The 192 by 96 preview of the signature in a holder: empty while the holder has none, "parsing
// data(svg)" while the text is read, then the drawing.
class SignatureSvgView : public QWidget {
    Q_OBJECT
public:
    explicit SignatureSvgView(VopaTextHolder* holder, QWidget* parent = nullptr);
    bool isParsing() const { return m_parsing; }
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();

    QPointer<VopaTextHolder> m_holder;
    QImage m_picture;
    bool m_parsing = false;
    quint64 m_generation = 0;
};

// The dialog in which a signature item is signed by hand. It writes the opener's three holders on
// "저장" (SVG text, the white and the fitted PNG) and empties them on "지우기"; "취소" leaves them.
class SignaturePanel : public QDialog {
    Q_OBJECT
public:
    SignaturePanel(VopaTextHolder* svgHolder, VopaBytesHolder* imageHolder, VopaBytesHolder* fitImageHolder,
                   double aspectRatio, QWidget* parent = nullptr);
    ~SignaturePanel() override;

    double aspectRatio() const { return m_aspectRatio; }
    VopaFreeHandController& padControl() const { return *m_padControl; }
    VopaFreeHandCanvasView* pad() const { return m_pad; }
    // The preview, when the item was signed as the panel opened.
    SignatureSvgView* preview() const { return m_preview; }

    // Lays the card out for the window it is shown over.
    void fitInto(const QSize& windowSize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clearPad();
    void save();

    QPointer<VopaTextHolder> m_svgHolder;
    QPointer<VopaBytesHolder> m_imageHolder;
    QPointer<VopaBytesHolder> m_fitImageHolder;
    double m_aspectRatio;
    std::unique_ptr<VopaFreeHandController> m_padControl;
    QWidget* m_card = nullptr;
    QWidget* m_area = nullptr;
    VopaFreeHandCanvasView* m_pad = nullptr;
    SignatureSvgView* m_preview = nullptr;
};
