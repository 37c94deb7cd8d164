#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The demonstration shop: built-in sample pages and pictures, nothing loaded, stored or bought.
// Every page changes pages through the application's navigator that holds it.

class ShoppingHomePage : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingHomePage(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void sizeBanners();
    QList<QWidget*> m_banners;
};

// The category pages share one shape; `Kind` tells them apart.
class ShopCategoryPage : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Air, Sneakers, Running, Football };
    explicit ShopCategoryPage(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    static QWidget* make(Kind kind);

private:
    Kind m_kind;
};

class Air : public ShopCategoryPage {
    Q_OBJECT
public:
    explicit Air(QWidget* parent = nullptr) : ShopCategoryPage(Kind::Air, parent) {}
};
class Sneakers : public ShopCategoryPage {
    Q_OBJECT
public:
    explicit Sneakers(QWidget* parent = nullptr) : ShopCategoryPage(Kind::Sneakers, parent) {}
};
class Running : public ShopCategoryPage {
    Q_OBJECT
public:
    explicit Running(QWidget* parent = nullptr) : ShopCategoryPage(Kind::Running, parent) {}
};
class Football : public ShopCategoryPage {
    Q_OBJECT
public:
    explicit Football(QWidget* parent = nullptr) : ShopCategoryPage(Kind::Football, parent) {}
};

// The detail page of one picture (a resource path such as ":/shopping/images/eleven.jpg").
class Shoes : public QWidget {
    Q_OBJECT
public:
    explicit Shoes(const QString& picture, QWidget* parent = nullptr);
    QString picture() const { return m_picture; }

private:
    QString m_picture;
};

// The placeholder buy page. "결재 하기" opens it over the page that holds the shop home, so its
// back arrow returns there.
class BuyPage : public QWidget {
    Q_OBJECT
public:
    explicit BuyPage(QWidget* parent = nullptr);
};

// The shop's entry: the page that holds the shop home, so "결재 하기" can return there.
QWidget* vopaShopEntryPage(const QWidget* shopPage);
