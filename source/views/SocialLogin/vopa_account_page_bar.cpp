#include "views/SocialLogin/vopa_account_page_bar.h"

#include "views/SocialLogin/vopa_account_navigator.h"

#include <QWidgetAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

VopaAccountPageBar::VopaAccountPageBar(const QString& title, QWidget* page, std::function<void()> onClose) : QWidget(page) {
    setObjectName(QStringLiteral("page_bar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 0);
    auto* t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("page_title"));
    t->setStyleSheet(QStringLiteral("font-size:17pt;font-weight:bold;color:black;"));
    row->addWidget(t);
    row->addStretch(1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("page_close"));
    m_close->setAccessibleName(QStringLiteral("닫기"));
    m_close->setFlat(true);
    m_close->setFixedSize(40, 40);
    m_close->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:16pt;color:#333;}"));
    row->addWidget(m_close);
    QPointer<QWidget> guard(page);
    connect(m_close, &QPushButton::clicked, this, [guard, onClose] {
        if (onClose)
            onClose();
        else if (guard)
            VopaAccountNavigator::instance().pop(guard);
    });
}

QLineEdit* vopaAccountField(const QString& objectName, const QString& label, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setAccessibleName(label);
    e->setPlaceholderText(label);
    e->setMinimumHeight(48);
    e->setStyleSheet(QStringLiteral("QLineEdit{border:none;border-bottom:1px solid #BABABA;font-size:13pt;padding:4px 2px;background:transparent;}"
                                    "QLineEdit:focus{border-bottom:2px solid #6EA9E6;}"));
    return e;
}

QToolButton* vopaFieldClearButton(QLineEdit* field) {
    auto* b = new QToolButton(field);
    b->setObjectName(field->objectName() + QStringLiteral("_clear"));
    b->setAccessibleName(QStringLiteral("지우기"));
    b->setText(QStringLiteral("⊗"));
    b->setAutoRaise(true);
    b->setCursor(Qt::ArrowCursor);
    auto* action = new QWidgetAction(field);
    action->setDefaultWidget(b);
    field->addAction(action, QLineEdit::TrailingPosition);
    QObject::connect(b, &QToolButton::clicked, field, [field] { field->clear(); });
    return b;
}

QToolButton* vopaFieldEyeButton(QLineEdit* field) {
    auto* b = new QToolButton(field);
    b->setObjectName(field->objectName() + QStringLiteral("_eye"));
    b->setAccessibleName(QStringLiteral("비밀번호 보기"));
    b->setText(QStringLiteral("👁"));
    b->setAutoRaise(true);
    b->setCheckable(true);
    auto* action = new QWidgetAction(field);
    action->setDefaultWidget(b);
    field->addAction(action, QLineEdit::TrailingPosition);
    QObject::connect(b, &QToolButton::toggled, field,
                     [field](bool shown) { field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    return b;
}

QPushButton* vopaTextLink(const QString& objectName, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:12pt;color:#333;padding:4px 8px;}"));
    return b;
}

QPushButton* vopaBlackButton(const QString& objectName, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setMinimumHeight(50);
    b->setStyleSheet(QStringLiteral("QPushButton{background:black;color:white;font-weight:600;font-size:15pt;border:none;border-radius:6px;}"));
    return b;
}
