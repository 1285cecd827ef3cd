// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/actionrun_bind.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>

#include "program/actions/actionrun.h"
#include "program/filelist/listops.h"
#include "program/timer/timer.h"
#include "program/ui/runstate.h"
#include "program/windows/quarncan.h"
#include "program/windows/quarnex.h"
#include "program/windows/quarnye2.h"
#include "program/windows/quarnyes.h"
#include "program/windows/sincecontrols.h"

namespace windows {

namespace {

std::string Std(const QString& s) {
    return s.toLatin1().toStdString();
}

// Hover and drops on one action or permanent-action button.
class ActionButtonFilter : public QObject {
  public:
    ActionButtonFilter(QObject* parent, QuarnForm* form, int index)
        : QObject(parent), form_(form), index_(index) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Enter:
                if (index_ >= 10)
                    actions::Perm2_MouseMove(index_ - 10);
                else
                    actions::ClearPermanentDescription();
                return false;
            case QEvent::DragEnter:
            case QEvent::DragMove:
                return AcceptFileBoxDrag(event);
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                QWidget* file1 = FileBox();
                const bool fromFileBox = file1 && drop->source() == file1;
                auto* view = qobject_cast<QAbstractItemView*>(file1);
                const bool current = view && view->currentIndex().isValid();
                drop->acceptProposedAction();
                const bool searching = ui::Run().searchInProgress;
                DropOnActionButton(index_, drop->mimeData(), fromFileBox && !searching, current);
                if (form_) form_->RefreshFromModel();
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

  private:
    QWidget* FileBox() const { return form_ ? form_->findChild<QWidget*>("File1") : nullptr; }
    QuarnForm* form_;
    int index_;
};

class EnterFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter) actions::ClearPermanentDescription();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void DropOnActionButton(int index, const QMimeData* data, bool fromFileBox,
                        bool fileBoxHasCurrent) {
    std::string entry;
    if (data && data->hasFormat(kFileBoxDragFormat)) {
        const std::string payload = data->data(kFileBoxDragFormat).toStdString();
        const size_t cut = payload.find('\n');
        if (cut != std::string::npos) entry = payload.substr(cut + 1);
    }
    actions::DropOnActionButton(index, fromFileBox, fileBoxHasCurrent, entry);
}

void BindActionRun(QuarnForm* form) {
    RegisterYesForm();
    RegisterYesForm2();
    BindCancelForm(form);
    // The timer's "run action n on all found files" is the same one entry.
    timer::SetActionRunner([](int index) { actions::ActionButton(index); });
    actions::SetBringMainWindowToFront([form] {
        if (form->isMinimized()) form->showNormal();
        form->raise();
        form->activateWindow();
    });

    for (int i = 0; i < 20; ++i) {
        QAbstractButton* b =
            i < 10 ? static_cast<QAbstractButton*>(form->ActionButton(i)) : form->Perm2(i - 10);
        b->setAcceptDrops(true);
        b->installEventFilter(new ActionButtonFilter(b, form, i));
        QObject::connect(b, &QAbstractButton::clicked, form, [form, i] {
            // A search lets window events run: its files are not ready yet.
            if (ui::Run().searchInProgress) return;
            actions::ActionButton(i);
            form->RefreshFromModel();
        });
    }
    if (auto* drives = form->findChild<QWidget*>("DriveList"))
        drives->installEventFilter(new EnterFilter(drives));

    if (auto* list = qobject_cast<QAbstractItemView*>(form->FileList1()))
        QObject::connect(list, &QAbstractItemView::doubleClicked, form, [form] {
            actions::FileList1_DblClick();
            form->RefreshFromModel();
        });
    QObject::connect(form->Show1File(), &OneRowList::doubleClicked, form, [form] {
        actions::Show1File_DblClick();
        form->RefreshFromModel();
    });
    if (auto* file1 = form->findChild<QAbstractItemView*>("File1"))
        QObject::connect(file1, &QAbstractItemView::doubleClicked, form,
                         [form](const QModelIndex& index) {
                             actions::File1_DblClick(Std(index.data().toString()));
                             form->RefreshFromModel();
                         });
}

}  // namespace windows
