/*
 * Walks a widget and its descendants and swaps each text that has the form of a message key for
 * what mytamsel::text() returns. Other texts stay as they are. The key is overwritten and not
 * kept, so a later call cannot turn a finished tree into another language.
 */
#include "widgets/Localize.h"

#include "core/mytamsel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

namespace {
bool isKey(const QString &s) {
    // The whole text must match: "msg012" is a key, while "msg12" and "see msg012" stay literal.
    static const QRegularExpression re(QStringLiteral("^(ui_[A-Za-z0-9_]+|msg\\d{3}|Toolbar\\d{1,2})$"));
    return re.match(s).hasMatch();
}
QString tr1(const QString &s) {
    return isKey(s) ? mytamsel::text(s) : s;
}
} // namespace

void localizeTree(QWidget *root) {
    if (!root)
        return;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    // findChildren() returns descendants only, so the root is added for its own title and texts.
    all.prepend(root);
    for (QWidget *w : all) {
        if (isKey(w->windowTitle()))
            w->setWindowTitle(tr1(w->windowTitle()));
        if (isKey(w->toolTip()))
            w->setToolTip(tr1(w->toolTip()));
        if (auto *l = qobject_cast<QLabel *>(w); l && isKey(l->text()))
            l->setText(tr1(l->text()));
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && isKey(b->text()))
            b->setText(tr1(b->text()));
        if (auto *e = qobject_cast<QLineEdit *>(w); e && isKey(e->placeholderText()))
            e->setPlaceholderText(tr1(e->placeholderText()));
        if (auto *g = qobject_cast<QGroupBox *>(w); g && isKey(g->title()))
            g->setTitle(tr1(g->title()));
        if (auto *c = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                if (isKey(c->itemText(i)))
                    c->setItemText(i, tr1(c->itemText(i)));
        if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                if (isKey(t->tabText(i)))
                    t->setTabText(i, tr1(t->tabText(i)));
        // Only headers of a QTableWidget are reached, not those of a view with a separate model. A
        // column without a header item gives null and is skipped.
        if (auto *tw = qobject_cast<QTableWidget *>(w))
            for (int i = 0; i < tw->columnCount(); ++i)
                if (auto *item = tw->horizontalHeaderItem(i); item && isKey(item->text()))
                    item->setText(tr1(item->text()));
    }
}
