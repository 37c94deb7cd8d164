#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

// The first screen of a user who is not signed in, and, created with `processing` set, the
// progress display that every sign-in road lays over itself while a sign-in loads.
class WelcomeUserScreen : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeUserScreen(bool processing = false, QWidget* parent = nullptr);

    // Own flag or the central state's sign-in-in-progress flag.
    bool showsProcessingView() const;
    // The progress callback of the sign-in buttons.
    void onProcessing(bool value);
    // Draws the screen again from the central state.
    void refresh();
    // As a cover: shows itself while a sign-in loads or its host's condition holds.
    void updateCover();

private:
    void openUseNowDialog();

    friend WelcomeUserScreen* coverWithProcessingView(QWidget*, std::function<bool()>);
    bool m_processing = false;
    bool m_isCover = false;
    std::function<bool()> m_coverWhile;
    QStackedWidget* m_views = nullptr;
    QWidget* m_normal = nullptr;
    QWidget* m_progressView = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_lostNotice = nullptr;
};

// What the desktop root shows while nobody is signed in.
QWidget* createWelcomeUserScreen(QWidget* parent = nullptr);

// Lays a processing-mode welcome screen over `host`, shown while the central state loads a sign-in
// or `alsoWhile` holds; follows the central state's notices and `host`'s size.
WelcomeUserScreen* coverWithProcessingView(QWidget* host, std::function<bool()> alsoWhile = {});
