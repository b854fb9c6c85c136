/*
 * Builds the main window's toolbar from a fixed table and keeps the user's choice and order of
 * items in a setting. An item's index in the table is its tag, and that number ties the parts
 * together: it is stored in the action, passed to the click callback, written to the setting and
 * used to find the action again. setupToolbar has to run before customizeToolbar, which works on
 * the actions it made. Both end in applyToolbarOrder, which only rearranges existing actions.
 */
#include "app/MainToolbar.h"

#include "app/ToolbarCustomizeDialog.h"
#include "core/mytamsel.h"
#include "settings/SettingsKeys.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>

namespace {
// Toolbar items by tag: identifier key and image.
struct ToolbarItem {
    const char *key;
    const char *image;
};
constexpr int kItemCount = 13;
// Saved orders hold these indices, so moving or removing an entry changes what an already saved
// order means.
constexpr ToolbarItem kToolbarItems[kItemCount] = {
    {"Toolbar1", "image003"},  {"Toolbar2", "image004"},  {"Toolbar3", "image005"},
    {"Toolbar4", "image006"},  {"Toolbar5", "image007"},  {"Toolbar6", "image008"},
    {"Toolbar7", "image009"},  {"Toolbar8", "image010"},  {"Toolbar9", "image012"},
    {"Toolbar10", "image013"}, {"Toolbar11", "image014"}, {"Toolbar12", "image015"},
    {"Toolbar13", "image016"},
};
} // namespace

MainToolbar::MainToolbar(QMainWindow *window, std::function<void(int tag)> triggered)
    : m_window(window), m_triggered(std::move(triggered)) {}

void MainToolbar::setupToolbar() {
    m_toolbar = new QToolBar(msg("Toolbar1"), m_window);
    m_toolbar->setObjectName(QLatin1String(keys::mainToolbar1));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbar->setMovable(false);
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolbar, &QToolBar::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addAction(msg("msg192"), this, [this] { customizeToolbar(); });
        menu.exec(m_toolbar->mapToGlobal(pos));
    });
    // Each item is made once for its identifier: the same identifier always gets the same image and tag.
    for (int tag = 0; tag < kItemCount; ++tag) {
        const QString id = msg(kToolbarItems[tag].key);
        auto *item =
            new QAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kToolbarItems[tag].image))),
                        id, m_toolbar);
        item->setObjectName(QLatin1String(kToolbarItems[tag].key));
        item->setData(tag);
        item->setToolTip(id);
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, [this, item] { m_triggered(item->data().toInt()); });
        m_toolbarItems << item;
    }
    QList<int> order;
    const QString saved = settingValue(keys::mainToolbar1);
    // The default applies only when the setting is absent; a stored text without one valid tag
    // leaves the toolbar empty.
    if (hasSetting(keys::mainToolbar1)) {
        for (const QString &part : saved.split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int tag = part.toInt(&ok);
            // Malformed, out-of-range and repeated tags are dropped: "2,0,2,x,13" gives 2 then 0,
            // since the last index is 12.
            if (ok && tag >= 0 && tag < kItemCount && !order.contains(tag))
                order << tag;
        }
    } else {
        for (int tag = 0; tag < kItemCount; ++tag)
            order << tag;
    }
    applyToolbarOrder(order);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void MainToolbar::applyToolbarOrder(const QList<int> &tags) {
    // removeAction only detaches: the actions stay owned by the toolbar and listed in
    // m_toolbarItems, so hidden ones can come back.
    for (QAction *a : m_toolbar->actions())
        m_toolbar->removeAction(a);
    for (int tag : tags)
        m_toolbar->addAction(m_toolbarItems[tag]);
}

void MainToolbar::customizeToolbar() {
    QStringList names;
    for (QAction *a : m_toolbarItems)
        names << a->text();
    QList<int> shown;
    for (QAction *a : m_toolbar->actions())
        shown << a->data().toInt();
    ToolbarCustomizeDialog dlg(names, shown, m_window);
    // Cancelling leaves both the toolbar and the saved order as they were.
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QList<int> chosen = dlg.chosen();
    applyToolbarOrder(chosen);
    QStringList parts;
    for (int tag : chosen)
        parts << QString::number(tag);
    setSetting(keys::mainToolbar1, parts.join(','));
}
