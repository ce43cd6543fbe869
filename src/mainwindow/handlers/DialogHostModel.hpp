#pragma once
// The main window's alert and dialog layers as the view sees them: it owns
// the window's DialogState, says which alert and which dialog show (with
// their presence keys, which animate the layers), gives the texts and
// buttons of the alerts the window builds itself, and runs a button's action
// when it is pressed. The handlers write the state through context().
#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>

#include "mainwindow/handlers/DialogLayers.hpp"

namespace zarid::mainwindow {

class DialogHostModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString alertPresenceKey READ alertPresenceKey NOTIFY changed)
    // "", "deleteImages", "nonEditable" or "resetEdits".
    Q_PROPERTY(QString alertKind READ alertKind NOTIFY changed)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY changed)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY changed)
    // Each {label, style ("primary", "secondary", "danger"), keyboardShortcut ("return", "escape", "")},
    // as ZaridAlert takes them; the view adds each button's action (pressAlertButton(index)).
    Q_PROPERTY(QVariantList alertButtons READ alertButtons NOTIFY changed)
    Q_PROPERTY(QString dialogPresenceKey READ dialogPresenceKey NOTIFY changed)
    // dialogRowName of the due row; "" when none.
    Q_PROPERTY(QString dialogRow READ dialogRow NOTIFY changed)
    // The alerts of rows 3 to 5 (error, result, interrupted apply).
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY changed)
    Q_PROPERTY(QString dialogMessage READ dialogMessage NOTIFY changed)
    Q_PROPERTY(QVariantList dialogButtons READ dialogButtons NOTIFY changed)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY changed)

public:
    // What the buttons of the window's own alerts do.
    struct Actions {
        std::function<void()> confirmDelete, cancelDelete, acknowledgeNonEditable, confirmReset, cancelReset;
        std::function<void()> dismissError, dismissResult, promptHeldApply;
        std::function<void()> resumeBatch, discardBatch, ignoreBatch;
    };
    // How many photos the delete alert names (the library's selection targets).
    using DeleteCount = std::function<std::int64_t()>;

    explicit DialogHostModel(QObject* parent = nullptr);

    DialogState& state() { return state_; }
    const DialogState& state() const { return state_; }
    // For the handlers: the state and the callback that publishes it.
    DialogContext context();
    void setActions(Actions actions) { actions_ = std::move(actions); }
    void setDeleteCount(DeleteCount count) { deleteCount_ = std::move(count); }

    // Publishes the state when anything the view shows changed.
    void stateChanged();

    QString alertPresenceKey() const;
    QString alertKind() const;
    QString alertTitle() const { return QString::fromStdString(currentAlert().title); }
    QString alertMessage() const { return QString::fromStdString(currentAlert().message); }
    QVariantList alertButtons() const;
    QString dialogPresenceKey() const;
    QString dialogRow() const { return QString::fromLatin1(dialogRowName(dueDialog(state_))); }
    QString dialogTitle() const { return QString::fromStdString(currentDialogAlert().title); }
    QString dialogMessage() const { return QString::fromStdString(currentDialogAlert().message); }
    QVariantList dialogButtons() const;
    bool isPresented() const { return isAnyAlertOrDialogPresent(state_); }

    // The z of a window layer by its name ("accountSheet", "dialog", …; see
    // WindowLayer): the view stacks its layers by it. 0 for another name.
    Q_INVOKABLE int layerZ(const QString& name) const;

    // The button at `index` of the showing alert; nothing when out of range.
    Q_INVOKABLE void pressAlertButton(int index);
    Q_INVOKABLE void pressDialogButton(int index);

    AlertContent currentAlert() const;
    AlertContent currentDialogAlert() const;

signals:
    void changed();

private:
    static void run(const std::function<void()>& action) {
        if (action) action();
    }

    DialogState state_;
    DialogState published_;
    Actions actions_;
    DeleteCount deleteCount_;
};

} // namespace zarid::mainwindow
