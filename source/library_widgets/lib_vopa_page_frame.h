#pragma once

#include "library_widgets/lib_vopa_navigation_bar.h"

#include <QString>

class QVBoxLayout;
class QWidget;

// Makes `page` a white page and returns its column, without margins or spacing.
QVBoxLayout* vopaWhitePageColumn(QWidget* page);

// Makes `page` a white page whose column starts with the shared top bar of `kind` (title in bold
// 20, black; its leading button closes the page). Returns the column for the page's body.
QVBoxLayout* vopaTitledPageColumn(QWidget* page, VopaAppBarType kind, const QString& title);
