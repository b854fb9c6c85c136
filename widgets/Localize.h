#pragma once
// Window layouts carry message-table keys ("ui_..." or "msgNNN") in place of their texts; this replaces
// them, in a whole widget tree, by the texts of the current language: widget texts, titles, tool tips,
// place-holder texts, combo-box items, tab titles, group-box titles and item-view headers.
class QWidget;

void localizeTree(QWidget *root);
