/*
 * Creates the requested view on the heap, moves the callback and the box or response into its
 * constructor, and hands it back as a plain QWidget, so callers need none of the view headers. The
 * functions share no state, and each call gives a new view. Without a parent the caller has to own
 * and delete it.
 */
#include "views/desktop_main/box/box_list_openers.h"

#include "views/desktop_main/box/layout_box_edit_view.h"
#include "views/desktop_main/box/layout_box_form_view.h"
#include "views/desktop_main/box/layout_box_response_check_view.h"
#include "views/desktop_main/box/layout_box_response_view.h"


namespace box_list_openers {

// The fourth constructor argument is fixed to true here, so callers cannot choose it.
QWidget* openResponseCheckView(std::function<void()> onClose, BoxMainPtr box, QStringList treeTabs, QWidget* parent) {
    auto* view = new LayoutBoxResponseCheckView(std::move(onClose), std::move(box), std::move(treeTabs), true, parent);
    view->setObjectName(QStringLiteral("LayoutBoxResponseCheckView"));
    return view;
}

QWidget* openResponseView(std::function<void()> onClose, BoxUserResponsePtr response, QWidget* parent) {
    auto* view = new LayoutBoxResponseView(std::move(onClose), std::move(response), parent);
    view->setObjectName(QStringLiteral("LayoutBoxResponseView"));
    return view;
}

QWidget* openEditView(std::function<void()> onClose, BoxMainPtr box, QWidget* parent) {
    auto* view = new LayoutBoxEditView(std::move(onClose), std::move(box), parent);
    view->setObjectName(QStringLiteral("LayoutBoxEditView"));
    return view;
}

QWidget* openFormView(std::function<void()> onClose, BoxMainPtr box, QWidget* parent) {
    auto* view = new LayoutBoxFormView(std::move(onClose), std::move(box), parent);
    view->setObjectName(QStringLiteral("LayoutBoxFormView"));
    return view;
}

} // namespace box_list_openers
