// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/actionrun_bind.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <functional>

#include "platform/text.h"
#include "program/actions/actiondefs.h"
#include "program/actions/actionrun.h"
#include "program/filelist/listbox.h"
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

using platform::Lower;

// Converts through Latin-1, one byte per character, so a character outside Latin-1 doesn't
// survive. Host paths therefore don't go this way: the menu below reads them with fromLocal8Bit.
std::string Std(const QString& s) {
    return s.toLatin1().toStdString();
}

// Hover and drops on one action or permanent-action button.
class ActionButtonFilter : public QObject {
  public:
    // The button is the parent and so owns the filter. The form is kept for finding the file box
    // and for the refresh after a drop; index runs from 0 to 19, with 10 and up meaning the Perm2
    // buttons.
    ActionButtonFilter(QObject* parent, QuarnForm* form, int index)
        : QObject(parent), form_(form), index_(index) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Enter:
            // The keyboard's focus shows the description as the pointer does.
            case QEvent::FocusIn:
                // The Perm2 buttons count from 0 again, so index 13 calls Perm2_MouseMove(3).
                // Indexes 0 to 9 have no description of their own here and clear the row instead.
                if (index_ >= 10)
                    actions::Perm2_MouseMove(index_ - 10);
                else
                    actions::ClearPermanentDescription();
                // Only watched, not consumed: the button still needs these events for its hover
                // and focus look.
                return false;
            case QEvent::DragEnter:
            case QEvent::DragMove:
                return AcceptFileBoxDrag(event);
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                QWidget* file1 = FileBox();
                // source() is null for a drag from another program. Testing file1 first keeps a
                // missing file box from matching that null.
                const bool fromFileBox = file1 && drop->source() == file1;
                auto* view = qobject_cast<QAbstractItemView*>(file1);
                const bool current = view && view->currentIndex().isValid();
                // The drop is accepted before the action runs and whatever becomes of it.
                drop->acceptProposedAction();
                const bool searching = ui::Run().searchInProgress;
                // While a search runs, a drop from the file box is passed on as if it came from
                // elsewhere. The data and the current-entry flag go along unchanged.
                DropOnActionButton(index_, drop->mimeData(), fromFileBox && !searching, current);
                if (form_) form_->RefreshFromModel();
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

  private:
    // Looked up by name at each drop rather than kept, because BindDriveControls gives the name
    // File1 to a new box and retires the old widget.
    QWidget* FileBox() const { return form_ ? form_->findChild<QWidget*>("File1") : nullptr; }
    QuarnForm* form_;
    int index_;
};

// Return or Enter on a list's current entry does what its double click does.
class ReturnKeyFilter : public QObject {
  public:
    ReturnKeyFilter(QAbstractItemView* view, std::function<void(const QModelIndex&)> f)
        : QObject(view), view_(view), f_(std::move(f)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The keypad's Enter carries KeypadModifier, so that one is masked out. Ctrl, Shift or
            // Alt with Enter falls through to the view, as does Enter with no current entry.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier) && view_->currentIndex().isValid()) {
                f_(view_->currentIndex());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QAbstractItemView* view_;
    std::function<void(const QModelIndex&)> f_;
};

// Empty means the desktop's own file manager; FileListMenu tests it at each use.
std::function<void(const QString&)> folderOpener;

// The permanent action that deletes, when it still does only that.
constexpr int kDeleteAction = 19;
// Case and trailing blanks don't count: "%DEL %A  " becomes "%del %a" and matches. For an empty or
// all-blank definition find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
// erased, so the answer is false.
bool DeleteActionIsDelete() {
    std::string definition = Lower(actions::ActionAt(kDeleteAction).ActionDefinition);
    definition.erase(definition.find_last_not_of(' ') + 1);
    return definition == "%del %a";
}

// The file list's right-click menu: what file managers and search tools offer
// on an entry, each through the same paths as the window's own controls.
void FileListMenu(QuarnForm* form, QAbstractItemView* list, const QPoint& at) {
    const QModelIndex index = list->indexAt(at);
    // Empty space below the rows has no menu, and neither has a list whose rows a running search
    // or action may still change.
    if (!index.isValid() || ui::Run().actionRunning || ui::Run().searchInProgress) return;
    const filelist::ListBox& rows = filelist::FileList1();
    const int row = index.row();
    // The view catches up with the list box on a queued refresh, so for a moment its row can lie
    // past the list's end. Such a row gives an empty path and no menu.
    const std::string host =
        row < rows.Count() ? filelist::HostPathOfLine(rows.Text(row)) : std::string();
    if (host.empty()) return;  // the separator, the total, a message line
    QMenu menu(list);
    menu.setObjectName("FileListMenu");
    QAction* open = menu.addAction("&Open");
    QAction* folder = menu.addAction("Open Containing &Folder");
    QAction* copy = menu.addAction("Copy &Host Path");
    menu.addSeparator();
    QAction* remove = menu.addAction("&Delete");
    // Delete runs permanent action 19, whose definition can be changed. The entry is greyed unless
    // that action still is the plain deletion the menu promises.
    remove->setEnabled(DeleteActionIsDelete());
    // exec runs its own event loop until the menu closes and returns null when it is dismissed.
    QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
    if (!chosen) return;
    if (chosen == open) {
        actions::FileList1_DblClick();
    } else if (chosen == folder) {
        // The host path is in the system's 8-bit encoding. For "/data/docs/a.txt" the folder
        // opened is "/data/docs".
        const QString dir = QFileInfo(QString::fromLocal8Bit(host.c_str())).absolutePath();
        if (folderOpener)
            folderOpener(dir);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
    } else if (chosen == copy) {
        filelist::CopyHostPathsClip();
    } else if (chosen == remove) {
        actions::ActionButton(kDeleteAction);
    }
    form->RefreshFromModel();
}

class EnterFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter) actions::ClearPermanentDescription();
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void SetFolderOpenerForTests(std::function<void(const QString&)> opener) {
    folderOpener = std::move(opener);
}

// The payload is the date text, a line feed and the entry, so the entry is what follows the first
// line feed: "06-01-2021  10:00:00\nA.TXT" yields "A.TXT". With another format, or no line feed,
// entry stays empty and the call is still made.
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

// Call this once the form has its controls, and after BindDriveControls: File1 is found by name,
// and a box put in later would get neither its double click nor its Return key. The form must
// outlive the hook set here, which holds a plain pointer to it.
void BindActionRun(QuarnForm* form) {
    RegisterYesForm();
    RegisterYesForm2();
    BindCancelForm(form);
    // The timer's "run action n on all found files" is the same one entry.
    timer::SetActionRunner([](int index) { actions::ActionButton(index); });
    actions::SetBringMainWindowToFront([form] {
        // showNormal would also undo a maximized window, so it is kept for the minimized case.
        if (form->isMinimized()) form->showNormal();
        form->raise();
        form->activateWindow();
    });

    // One index covers both rows of buttons: 0 to 9 are ActionButton(0) to (9), 10 to 19 are
    // Perm2(0) to (9). The filter and the click handler pass on the same number.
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

    if (auto* list = qobject_cast<QAbstractItemView*>(form->FileList1())) {
        // Shared by the double click and the Return key, so that both do the same. The index isn't
        // used: FileList1_DblClick takes no row.
        auto open = [form](const QModelIndex&) {
            actions::FileList1_DblClick();
            form->RefreshFromModel();
        };
        QObject::connect(list, &QAbstractItemView::doubleClicked, form, open);
        list->installEventFilter(new ReturnKeyFilter(list, open));
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, form,
                         [form, list](const QPoint& at) { FileListMenu(form, list, at); });
    }
    QObject::connect(form->Show1File(), &OneRowList::doubleClicked, form, [form] {
        actions::Show1File_DblClick();
        form->RefreshFromModel();
    });
    if (auto* file1 = form->findChild<QAbstractItemView*>("File1")) {
        // Unlike the file list, the file box hands over the text of the row, which DosFileBox
        // shows in lower case.
        auto open = [form](const QModelIndex& index) {
            actions::File1_DblClick(Std(index.data().toString()));
            form->RefreshFromModel();
        };
        QObject::connect(file1, &QAbstractItemView::doubleClicked, form, open);
        file1->installEventFilter(new ReturnKeyFilter(file1, open));
    }
}

}  // namespace windows
