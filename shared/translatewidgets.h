#pragma once
// Window texts through the language table: a dialog translates its caption with
// TranslateWindowText and each child with TranslateChildWindow; TranslateDialog does both, menus
// included. Texts alone are translated by languagetable.h, which needs no widgets.

class QWidget;

void TranslateWindowText(QWidget* window);
void TranslateChildWindow(QWidget* child);
// The actions of a menu bar or a menu and of its sub menus.
void TranslateMenu(QWidget* menuOrBar);
void TranslateDialog(QWidget* dialog);
