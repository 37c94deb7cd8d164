#pragma once

#include "models/model_user.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class BOX_INTERFACE_PROVIDER;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTextDocument;
class QTextEdit;
class VOPA_INTERFACE_PROVIDER;

// What the document information panel reads of the box store's current document: the owner and the
// dates as shown, refreshed on every notice of the store.
class BoxDocumentInformationFormState : public QObject {
    Q_OBJECT
public:
    BoxDocumentInformationFormState(BOX_INTERFACE_PROVIDER& store, VOPA_INTERFACE_PROVIDER& central,
                                    QObject* parent = nullptr);
    ~BoxDocumentInformationFormState() override;

    BOX_INTERFACE_PROVIDER* const BOX_INTERFACE;
    VOPA_INTERFACE_PROVIDER* const VOPA_INTERFACE;
    UserPtr documentAuthor;
    QString authorName;
    QString insertDateText;
    QString modifyDateText;
    // The rendered description's view, whose height is read once it has been laid out.
    QPointer<QWidget> descriptionKey;
    std::shared_ptr<QTextDocument> descriptionBody;
    bool isExpanded = false;

    void initState();
    void refresh(bool redraw = true);
    void dispose();

    // The document's title and description, empty without a document.
    QString title() const;
    QString description() const;
    bool descriptionIsMarkdown() const;
    // A typed title or description goes straight into the document (the store is not told of the text);
    // the work-space flag goes off first, so the page's shortcuts stop taking the keys.
    void onTitleEdited(const std::optional<QString>& text);
    void onDescriptionEdited(const std::optional<QString>& text);

signals:
    void changed();

private:
    QMetaObject::Connection m_listener;
    bool m_disposed = false;
};

// The collapsible panel above the page: title, owner, creation and modification dates and description
// of the store's current document. Read-only with `isFromView`; a Markdown description is shown
// rendered (no HTML, nothing loaded) when read-only or in a form being filled in.
class BoxDocumentInformationForm : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<double> height;
        bool isFormBox = false;
        bool isFromView = false;
        QString label;
        std::optional<QMargins> padding;
    };

    // `store`/`central`: none means those of the window's provider tree (else the process's own).
    BoxDocumentInformationForm(QSizeF constraints, Options options, QWidget* parent = nullptr,
                               BOX_INTERFACE_PROVIDER* store = nullptr, VOPA_INTERFACE_PROVIDER* central = nullptr);
    ~BoxDocumentInformationForm() override;

    BoxDocumentInformationFormState& state() const { return *m_state; }
    const Options& options() const { return m_options; }
    // Hosts change these as their modes change (the editor's preview, its label).
    void setFromView(bool on);
    void setLabel(const QString& label);
    void setConstraints(QSizeF constraints);
    void setExpanded(bool on);

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QTextEdit* renderedDescription() const { return m_rendered; }
    QLabel* authorField() const { return m_author; }
    QLabel* insertDateField() const { return m_insert; }
    QLabel* modifyDateField() const { return m_modify; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void sync();
    void fitDescription();
    void fitRendered();

    QSizeF m_constraints;
    Options m_options;
    BoxDocumentInformationFormState* m_state = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerText = nullptr;
    QLabel* m_arrow = nullptr;
    QWidget* m_body = nullptr;
    QLineEdit* m_title = nullptr;
    QWidget* m_picture = nullptr;
    QWidget* m_pictureSlot = nullptr;
    QString m_pictureFor;
    QLabel* m_author = nullptr;
    QLabel* m_insert = nullptr;
    QLabel* m_modify = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QScrollArea* m_renderedArea = nullptr;
    QTextEdit* m_rendered = nullptr;
    QString m_renderedText;
    QString m_shownTitle;
    QString m_shownDescription;
    bool m_renderedLaidOut = false;
};
