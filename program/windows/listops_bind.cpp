// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/listops_bind.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QWidget>
#include <cctype>
#include <functional>

#include "program/filelist/listops.h"
#include "program/windows/sincecontrols.h"

namespace windows {

namespace {

// Takes drops on the file list's viewport, where item views receive them.
class FileListDropFilter : public QObject {
  public:
    FileListDropFilter(QObject* parent, QWidget* form) : QObject(parent), form_(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            // Enter and move events go through the same check, and its result decides whether the
            // viewport still sees the event.
            case QEvent::DragEnter:
            case QEvent::DragMove:
                return AcceptFileBoxDrag(event);
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (DropOnFileList1(drop->mimeData(), File1HasCurrent()))
                    drop->acceptProposedAction();
                else
                    drop->ignore();
                // True on either outcome, so the item view never handles the drop a second time in
                // its own way.
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

  private:
    bool File1HasCurrent() const {
        // Looked up at each drop, so no pointer to File1 is kept that could go stale.
        auto* file1 = form_ ? form_->findChild<QAbstractItemView*>("File1") : nullptr;
        // A file box of another kind: the drag itself names the file.
        return !file1 || file1->currentIndex().isValid();
    }

    // Not owned; the filter belongs to the list, which sits under this form.
    QWidget* form_;
};

}  // namespace

bool DropOnFileList1(const QMimeData* data, bool file1HasCurrent) {
    filelist::DragState& drag = filelist::Drag();
    if (!data || !data->hasFormat(kFileBoxDragFormat)) {
        filelist::ClearDrag();
        return false;
    }
    const std::string payload = data->data(kFileBoxDragFormat).toStdString();
    // Only the first newline divides the payload: "abc\nX.TXT" has cut 3, giving date text "abc"
    // and line "X.TXT", lowered below to "x.txt". Later newlines stay in the line, and an empty
    // date text is accepted.
    const size_t cut = payload.find('\n');
    if (cut == std::string::npos) {
        filelist::ClearDrag();
        return false;
    }
    // These fields must be set before the call below, which is passed neither the date text nor
    // the line.
    drag.source = "File1";
    drag.dateText = payload.substr(0, cut);
    drag.draggedLine = payload.substr(cut + 1);
    // The cast to unsigned char matters where char is signed: tolower is undefined for negative
    // values other than EOF.
    for (char& c : drag.draggedLine)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The qualifier is needed: without it the name would mean this function.
    filelist::DropOnFileList1(file1HasCurrent);
    return true;
}

// Call it once per form: a second call would connect every handler again, and one click would run
// it twice.
void BindListOperations(QWidget* form) {
    auto button = [form](const char* name, std::function<void()> handler) {
        // A missing control is skipped silently. With the form as context, the connection ends
        // when the form is destroyed.
        if (auto* b = form->findChild<QAbstractButton*>(name))
            QObject::connect(b, &QAbstractButton::clicked, form, [handler] { handler(); });
    };
    button("AllFiles", filelist::AllFiles);
    button("NoFiles", filelist::NoFiles);

    auto item = [form](const char* name, std::function<void()> handler) {
        if (auto* a = form->findChild<QAction*>(name))
            QObject::connect(a, &QAction::triggered, form, [handler] { handler(); });
    };
    item("SizeMenu", filelist::SizeMenu);
    item("ClearListMenu", filelist::ClearListMenu);
    item("RemSelMenu", filelist::RemSelMenu);
    item("CopyFilesClip", filelist::CopyFilesClip);
    item("CopyHostPathsClip", filelist::CopyHostPathsClip);
    item("CopyClipMenu", filelist::CopyClipMenu);
    item("PrintList", filelist::PrintList);
    item("PrintSelMenu", filelist::PrintSelMenu);

    if (auto* list = form->findChild<QAbstractItemView*>("FileList1")) {
        list->setAcceptDrops(true);
        list->viewport()->setAcceptDrops(true);
        // The list is the filter's parent and deletes it.
        list->viewport()->installEventFilter(new FileListDropFilter(list, form));
    }
}

}  // namespace windows
