#pragma once

#include "views/desktop_main/box/layout_box_edit_view_state.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class BoxDocumentPageFrame;
class BoxDocumentInformationForm;
class BoxPropertiesPanel;
class MovableBoxScreen;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// One tile of the editor's tool bar: an 18-px icon over its label, 60 wide; hover and tap go to the
// state, which decides the look.
class EditToolTile : public QWidget {
    Q_OBJECT
public:
    EditToolTile(QString key, QString label, QString icon, QWidget* parent = nullptr);
    const QString& key() const { return m_key; }
    const QString& label() const { return m_label; }
    void setLook(bool hovered, bool grey, double opacity);
    bool grey() const { return m_grey; }
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override { return QSize(60, 60); }

signals:
    void hovered(bool on);
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_key;
    QString m_label;
    QString m_icon;
    bool m_hovered = false;
    bool m_grey = false;
    double m_opacity = 1;
};

// The form editor: tool bar, receiver panel, the document's title row, the work area with its page
// navigation, and the properties panel. Its decisions live in the state.
class LayoutBoxEditView : public QWidget {
    Q_OBJECT
public:
    LayoutBoxEditView(std::function<void()> onClose, BoxMainPtr boxMain, QWidget* parent = nullptr);
    ~LayoutBoxEditView() override;
    // Null until the screen is first shown.
    LayoutBoxEditViewState* state() const { return m_state; }
    QList<EditToolTile*> toolTiles() const { return m_tiles; }
    EditToolTile* toolTile(const QString& key) const;
    BoxDocumentPageFrame* pageArea() const { return m_area; }
    // The x of the first tool tile in the tool bar.
    int firstToolX() const;

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void buildScreen();
    void build();
    QWidget* buildTreePanel();
    void tap(const QString& key);

    LayoutBoxEditViewState::Inputs m_inputs;
    LayoutBoxEditViewState* m_state = nullptr;
    QWidget* m_toolBar = nullptr;
    QWidget* m_leading = nullptr;
    QList<EditToolTile*> m_tiles;
    QWidget* m_treePanel = nullptr;
    QWidget* m_treeDivider = nullptr;
    QStackedWidget* m_trees = nullptr;
    QWidget* m_column = nullptr;
    BoxDocumentInformationForm* m_information = nullptr;
    QWidget* m_areaFrame = nullptr;
    BoxDocumentPageFrame* m_area = nullptr;
    QWidget* m_propertiesDivider = nullptr;
    BoxPropertiesPanel* m_propertiesHolder = nullptr;
};

// Opens the editor in a window of its own over the main one, with a box from the pools (or the
// server), or with none for a new document ("new"): the start-up option --edit-box calls it. False,
// with one debug line, when the box cannot be had.
namespace box_edit_view {

QCoro::Task<bool> openEditView(QPointer<QWidget> window, QString boxcode);

} // namespace box_edit_view
