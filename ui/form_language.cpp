/*
 * Applies the language table to a window that is already built. The window title and each named
 * child widget and action get their text from the section named after the window's object name,
 * and their tooltips from that name plus "_HINTS", with the current text passed to LF_FormValue as
 * the fallback. A thrown standard exception is logged and ends the pass, so texts already changed
 * stay changed. LF_ModifyFontsFor sets one font family on a widget and all its descendants.
 */
#include "ui/form_language.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "app/lang.h"
#include "app/txtlog.h"

namespace orvane {

void LF_LoadFormLanguage(QWidget* form) {
    if (!form)
        return;
    try {
        const std::string section = form->objectName().toStdString();
        const std::string hints = section + "_HINTS";
        auto translate = [&](const QString& name, const QString& current) {
            return QString::fromStdString(
                LF_FormValue(section, name.toStdString(), current.toStdString()));
        };
        form->setWindowTitle(QString::fromStdString(
            LF_FormValue(section, section, form->windowTitle().toStdString())));
        // The casts are tried in order and only the first match is translated, so each widget gets
        // one text; check boxes and radio buttons go through QAbstractButton.
        for (QWidget* w : form->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (name.isEmpty())
                continue;
            if (auto* menu = qobject_cast<QMenu*>(w))
                menu->setTitle(translate(name, menu->title()));
            else if (auto* label = qobject_cast<QLabel*>(w))
                label->setText(translate(name, label->text()));
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                button->setText(translate(name, button->text()));
            else if (auto* box = qobject_cast<QGroupBox*>(w))
                box->setTitle(translate(name, box->title()));
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                edit->setPlaceholderText(translate(name, edit->placeholderText()));
            // A tooltip is only touched when the widget already has one or the hints section holds
            // a non-empty entry, so widgets with neither are left without a tooltip.
            if (!w->toolTip().isEmpty() || !LF_FormValue(hints, name.toStdString(), "").empty())
                w->setToolTip(QString::fromStdString(
                    LF_FormValue(hints, name.toStdString(), w->toolTip().toStdString())));
        }
        // Menu items and toolbar commands are actions, not widgets.
        for (QAction* a : form->findChildren<QAction*>()) {
            const QString name = a->objectName();
            if (name.isEmpty() || a->isSeparator())
                continue;
            a->setText(translate(name, a->text()));
            // Unlike widgets, an action's tooltip is replaced only by a non-empty hint; an empty
            // lookup leaves the existing one.
            const std::string hint = LF_FormValue(hints, name.toStdString(), "");
            if (!hint.empty())
                a->setToolTip(QString::fromStdString(hint));
        }
    } catch (const std::exception& e) {
        GF_Log(std::string("[LF_LoadFormLanguage] EX: ") + e.what(), true);
    }
}

void LF_ModifyFontsFor(QWidget* control, const std::string& fontName) {
    if (!control)
        return;
    // Each font is copied from its widget before the family changes, so sizes, weights and styles
    // set per widget survive.
    QFont font = control->font();
    font.setFamily(QString::fromStdString(fontName));
    control->setFont(font);
    for (QWidget* w : control->findChildren<QWidget*>()) {
        QFont f = w->font();
        f.setFamily(QString::fromStdString(fontName));
        w->setFont(f);
    }
}

}  // namespace orvane
