#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class ADMIN_CENTRAL_PROVIDER;
class QStackedWidget;
class QToolButton;
class VopaWindowChannel;

// One section of the sub-window's side bar.
struct VopaFrameSection {
    QString tooltip;
    QString picture;
    QString page;
};

// The sections for a user who administers the group or not.
QList<VopaFrameSection> vopaFrameSections(bool isGroupAdmin);

// The side bar and the page of the selected section.
class LayoutNavigationFrame : public QWidget {
    Q_OBJECT
public:
    // `channel`: the window's method-call channel, handed to the administration page.
    explicit LayoutNavigationFrame(ADMIN_CENTRAL_PROVIDER* admin, QWidget* parent = nullptr,
                                   VopaWindowChannel* channel = nullptr);

    int selectedSection() const { return m_selected; }
    QList<VopaFrameSection> sections() const { return m_sections; }
    QToolButton* sectionButton(int index) const;
    QWidget* sectionPage() const { return m_page; }
    bool hasCloseButton() const { return m_close != nullptr; }
    int boxPoolStarts() const { return m_boxPoolStarts; }

    void selectSection(int index);
    // Builds the frame again with the same selected section.
    void rebuild();

private:
    void buildRail();
    void showSection();

    ADMIN_CENTRAL_PROVIDER* m_admin;
    QPointer<VopaWindowChannel> m_channel;
    QList<VopaFrameSection> m_sections;
    int m_selected = 0;
    int m_boxPoolStarts = 0;
    QWidget* m_rail = nullptr;
    QWidget* m_close = nullptr;
    QWidget* m_page = nullptr;
    QStackedWidget* m_pageHolder = nullptr;
    QList<QToolButton*> m_buttons;
};

// The root page of a sub-window: takes the group and user of its start argument and answers
// method calls from other windows ("ping" gets "pong", any other call rebuilds the frame).
class MainFrame : public QWidget {
    Q_OBJECT
public:
    // `channel` null: the frame answers no calls (no window channel in this process).
    MainFrame(nlohmann::ordered_json args3, ADMIN_CENTRAL_PROVIDER* admin, VopaWindowChannel* channel = nullptr,
              QWidget* parent = nullptr);
    ~MainFrame() override;

    LayoutNavigationFrame* frame() const { return m_frame; }
    bool argumentsAccepted() const { return m_accepted; }
    int rebuilds() const { return m_rebuilds; }

    std::optional<QString> _handleMethodCallback(const QString& call, qint64 fromWindowId);

private:
    ADMIN_CENTRAL_PROVIDER* m_admin;
    QPointer<VopaWindowChannel> m_channel;
    LayoutNavigationFrame* m_frame = nullptr;
    bool m_accepted = false;
    int m_rebuilds = 0;
};
