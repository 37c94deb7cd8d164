/*
 * Gives a page a white ground and a column without margins or spacing, optionally topped by a
 * navigation bar; callers add their content to the returned column.
 */
#include "library_widgets/lib_vopa_page_frame.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_ui.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout* vopaWhitePageColumn(QWidget* page) {
    // Without this a child widget would not paint the white set below.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::white);
    page->setPalette(pal);
    // Installs itself on the page, which must not have a layout yet.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QVBoxLayout* vopaTitledPageColumn(QWidget* page, VopaAppBarType kind, const QString& title) {
    QVBoxLayout* column = vopaWhitePageColumn(page);
    column->addWidget(removedAppbar(page));
    VopaNavigationBarOptions bar;
    bar.appbarTitleStyle = vopaFont(20, QFont::Bold);
    column->addWidget(new VopaNavigationBar(kind, title, bar, page));
    return column;
}
