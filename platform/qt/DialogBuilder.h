#pragma once

#include <functional>

#include <QFont>
#include <QRect>
#include <QWidget>

#include "resources/ResourceTypes.h"

// Turns a dialog template into widgets. Dialog units map to pixels through the
// dialog's font, as the template's author measured them: one horizontal unit
// is a quarter of the font's average character width, one vertical unit an
// eighth of its height.
struct DialogBaseUnits {
    int cx;
    int cy;
};

// The font a template's texts are drawn in: a local face for the Windows face
// it names, at a size that draws its texts no wider than that face did.
QFont DialogFont(const DialogTemplate& dialog);
// The template's dialog units in pixels: those of the local face at the size
// the template names, which the template's geometry was measured in, at the
// DPI of device (null: the primary screen's).
DialogBaseUnits DialogUnits(const DialogTemplate& dialog, const QPaintDevice* device = nullptr);
DialogBaseUnits BaseUnitsOf(const QFont& font, const QPaintDevice* device = nullptr);
QRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits units);

// Creates the template's controls, in tab order, as direct children of
// container, sets the dialog font on it and sizes it to the template. Each
// control with an id carries that id as its objectName. makeControl may make
// a control of its own for a template entry (null: the standard one).
using ControlMaker = std::function<QWidget*(const ControlTemplate&, QWidget* parent)>;
void BuildDialogControls(const DialogTemplate& dialog, QWidget* container,
                         const ControlMaker& makeControl = {});

// The control with this id among container's direct children; null if none.
QWidget* FindControl(const QWidget* container, int id);

template <typename T>
T* Control(const QWidget* container, int id) {
    return qobject_cast<T*>(FindControl(container, id));
}

// Writes text into an edit, a button, a label or a group box; an edit only
// when the text differs: an unchanged field keeps its cursor, selection and undo history.
void SetControlText(const QWidget* container, int id, const QString& text);

// The picture of a bitmap or icon resource.
QPixmap ResourcePixmap(int imageId);
QIcon AppIcon();
// The tray's icon: the installed theme's, else the one compiled in, each
// drawn for its own size.
QIcon TrayIconImage();
