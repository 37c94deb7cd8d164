/*
 * Declares a widget that loads its HTML on construction, and two thin subclasses that differ only
 * in the flag they pass to the base.
 */
#pragma once

#include <QWidget>

class QStackedWidget;
class QTextBrowser;

// The read-only legal pages of the web site: fetched at every opening, shown as formatted text.
class VopaTermsPageBase : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    QString content() const { return m_content; }

protected:
    VopaTermsPageBase(bool privacy, QWidget* parent);

private:
    void showContent(const QString& html);
    bool m_loading = true;
    // Keeps this placeholder until showContent replaces it, so content() is not empty while
    // isLoading() is still true.
    QString m_content = QStringLiteral("Loading...");
    QStackedWidget* m_stack = nullptr;
    QTextBrowser* m_text = nullptr;
};

class TermsOfServicePage : public VopaTermsPageBase {
    Q_OBJECT
public:
    explicit TermsOfServicePage(QWidget* parent = nullptr) : VopaTermsPageBase(false, parent) {}
};

class TermsOfServicePage2 : public VopaTermsPageBase {
    Q_OBJECT
public:
    explicit TermsOfServicePage2(QWidget* parent = nullptr) : VopaTermsPageBase(true, parent) {}
};
