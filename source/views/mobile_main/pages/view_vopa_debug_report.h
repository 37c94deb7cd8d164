#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

// One run of a log line: plain or matching the query.
struct DebugTextRun {
    QString text;
    bool highlighted = false;
    bool operator==(const DebugTextRun&) const = default;
};

// The decisions of the debug-log page, apart from pixels.
class DebugReportState {
public:
    // One row per entry of the log as it is when the page opens.
    explicit DebugReportState(qsizetype rowCount) : m_rowCount(rowCount) {}

    qsizetype rowCount() const { return m_rowCount; }
    QString query() const { return m_query; }
    void setQuery(const QString& query) { m_query = query; }
    const QList<qsizetype>& matches() const { return m_matches; }
    qsizetype matchPosition() const { return m_position; }
    std::optional<qsizetype> highlighted() const { return m_highlighted; }
    // "1 / 3"; empty while there are no matches.
    QString positionText() const;

    // Rebuilds the matches from the query over the log; returns the entry to scroll to.
    std::optional<qsizetype> searchAndHighlightMatches(const QStringList& log);
    // Marks the entry when its row exists; false when it does not.
    bool scrollToMatch(qsizetype index);
    std::optional<qsizetype> goToNextMatch();
    std::optional<qsizetype> goToPreviousMatch();
    void clear();

    static QList<DebugTextRun> highlightText(const QString& text, const QString& query);

private:
    qsizetype m_rowCount = 0;
    QString m_query;
    QList<qsizetype> m_matches;
    qsizetype m_position = 0;
    std::optional<qsizetype> m_highlighted;
};

// The diagnostic page over the in-memory debug log, with search and highlight.
class DebugReport : public QWidget {
    Q_OBJECT
public:
    explicit DebugReport(QWidget* parent = nullptr);

    const DebugReportState& state() const { return m_state; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* rowLabel(qsizetype index) const;

signals:
    // A submitted search has run.
    void searched();

private:
    void submit();
    void rebuild();
    void revealRow(qsizetype index);

    DebugReportState m_state;
    QLineEdit* m_search = nullptr;
    QWidget* m_navRow = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_position = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<QLabel*> m_rowLabels;
    QVariantAnimation* m_scrollAnimation = nullptr;
};
