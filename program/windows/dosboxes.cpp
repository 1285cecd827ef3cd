// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/dosboxes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>

#include "platform/dosview.h"
#include "program/actions/fileops.h"
#include "program/filelist/listops.h"
#include "program/search/dircmds.h"
#include "program/search/drives.h"
#include "program/search/filebox.h"
#include "program/search/filetypes.h"
#include "program/ui/mainform.h"
#include "program/windows/quarnbut.h"
#include "program/windows/quarndrv.h"
#include "program/windows/quarnex.h"
#include "program/windows/sincecontrols.h"

namespace windows {

namespace {

// Each byte becomes one character, which suits DOS names. Through c_str() the text ends at the
// first zero byte.
QString Q(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}
std::string Std(const QString& s) {
    return s.toLatin1().toStdString();
}

// The tree shows names in lower case; the full DOS path, with its case as the search code gave it,
// is stored under this role.
constexpr int kPathRole = Qt::UserRole + 1;

}  // namespace

// ---- Drive1 -------------------------------------------------------------------

DosDriveBox::DosDriveBox(QWidget* parent) : QComboBox(parent) {
    setObjectName("Drive1");
    // activated comes from the user's choice and not from setCurrentIndex, so Reload can't set it
    // off. Reloading afterwards shows the drive the logic is really on, even if it did not take
    // the one picked.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString text = itemText(index);
        if (!text.isEmpty()) search::Drive1_Change(text.at(0).toLatin1());
        Reload();
    });
    Reload();
}

// Rebuilds the entries only when the set of drives has changed, so an ordinary refresh leaves an
// open or focused box alone. The current drive is set again in either case.
void DosDriveBox::Reload() {
    QStringList drives;
    for (char letter : dos::Drives()) drives << QString(QChar(letter)).toLower() + ":";
    QStringList shown;
    for (int i = 0; i < count(); ++i) shown << itemText(i);
    // Refilling moves the current index; with signals blocked nobody takes that for a choice.
    const QSignalBlocker block(this);
    if (shown != drives) {
        clear();
        addItems(drives);
    }
    const QString current = QString(QChar(search::CurrentBoxDrive())).toLower() + ":";
    // findText gives -1 for a drive that isn't listed, which leaves the box with no selection.
    setCurrentIndex(findText(current));
}

// ---- Dir1 ---------------------------------------------------------------------

DosDirBox::DosDirBox(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("Dir1");
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Std copies the path out of the item before the call, so a Reload that the change sets off
    // may delete the item.
    connect(this, &QTreeWidget::itemActivated, this, [](QTreeWidgetItem* item, int) {
        if (item) search::Dir1_Change(Std(PathOf(item)));
    });
    Reload();
}

namespace {
// A directory's real name as its tip.
void SetHostTip(QTreeWidgetItem* item, const std::string& dosPath) {
    item->setToolTip(0, QString::fromLocal8Bit(search::HostNameOf(dosPath).c_str()));
}
}  // namespace

QString DosDirBox::PathOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kPathRole).toString() : QString();
}

// Rebuilds the whole tree each time. For "C:\DOS\GAMES" it holds "c:\", below it "dos", below that
// "games", and below "games" its subdirectories. The siblings of "dos" and "games" are not listed.
void DosDirBox::Reload() {
    std::string path = search::FileBoxPath();
    // A trailing backslash is dropped, except from a root: "C:\" has just three characters and
    // keeps it.
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    const QSignalBlocker block(this);
    clear();
    // Too short to hold a drive and its colon: the tree stays empty.
    if (path.size() < 2) return;
    // The chain from the root down to the current directory, each one level deeper.
    QTreeWidgetItem* parent = new QTreeWidgetItem(this, {Q(path.substr(0, 2) + "\\").toLower()});
    parent->setData(0, kPathRole, Q(path.substr(0, 2) + "\\"));
    std::string walked = path.substr(0, 2);
    // Index 3 is the first character after "C:\". For a bare root the loop doesn't run and parent
    // stays the root item.
    size_t from = 3;
    while (from < path.size()) {
        size_t to = path.find('\\', from);
        // Cuts out one name per turn. With "C:\DOS\GAMES" the first turn takes 3 to 6, "DOS", and
        // makes walked "C:\DOS"; the second starts at 7, finds no further backslash and takes the
        // rest.
        if (to == std::string::npos) to = path.size();
        const std::string name = path.substr(from, to - from);
        walked += "\\" + name;
        auto* item = new QTreeWidgetItem(parent, {Q(name).toLower()});
        item->setData(0, kPathRole, Q(walked));
        SetHostTip(item, walked);
        parent = item;
        from = to + 1;
    }
    // After the loop parent is the current directory, the one drawn open and later made current.
    parent->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    // "C:" alone would mean the drive's own current directory in DOS, so it gets its backslash
    // before the listing.
    const std::string base = path.size() == 2 ? path + "\\" : path;
    for (const std::string& sub : search::SubDirectories(base)) {
        auto* item = new QTreeWidgetItem(parent, {Q(sub).toLower()});
        // A root already ends in a backslash: "C:\" gives "C:\DOS", while "C:\DOS" needs one put
        // in to give "C:\DOS\GAMES".
        const std::string subPath = base + (base.back() == '\\' ? "" : "\\") + sub;
        item->setData(0, kPathRole, Q(subPath));
        SetHostTip(item, subPath);
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    }
    // Expanding comes after all the items are in, and setCurrentItem then marks the current
    // directory.
    expandAll();
    setCurrentItem(parent);
}

// ---- File1 --------------------------------------------------------------------

DosFileBox::DosFileBox(QWidget* parent) : QListWidget(parent) {
    setObjectName("File1");
    setSelectionMode(QAbstractItemView::SingleSelection);
    Reload();
}

// Compares what is shown with what is on disk and rebuilds only on a difference, which keeps the
// selection and the scroll position through most refreshes. After a rebuild the selection is found
// again by name.
void DosFileBox::Reload() {
    QStringList names;
    for (const std::string& n : search::FileBoxFiles()) names << Q(n).toLower();
    QStringList shown;
    for (int i = 0; i < count(); ++i) shown << item(i)->text();
    if (shown == names) return;
    // Read before clear(), which drops the selection. If the file has gone, findItems comes back
    // empty and nothing is selected.
    const QString keep = CurrentFile();
    clear();
    addItems(names);
    std::string dir = search::FileBoxPath();
    // HostNameOf gets a full path, so directory and name need one backslash between them; a root
    // brings its own.
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    for (int i = 0; i < count(); ++i) {
        const std::string host = search::HostNameOf(dir + item(i)->text().toStdString());
        item(i)->setToolTip(QString::fromLocal8Bit(host.c_str()));
    }
    const auto found = findItems(keep, Qt::MatchExactly);
    if (!found.isEmpty()) setCurrentItem(found.first());
}

QString DosFileBox::CurrentFile() const {
    const QListWidgetItem* it = currentItem();
    // An entry can be current, holding the focus, without being selected. That counts as no file.
    return it && it->isSelected() ? it->text() : QString();
}

void DosFileBox::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so that CurrentFile() below already names the entry just pressed.
    QListWidget::mousePressEvent(event);
    pressed_ = false;
    if (event->button() != Qt::LeftButton || itemAt(event->pos()) == nullptr) return;
    const QString name = CurrentFile();
    if (name.isEmpty()) return;
    // The file's line shows in Show1File at once; the drag itself starts on a move.
    if (!search::File1_StartDrag(Std(name))) {
        Reload();
        return;
    }
    pressed_ = true;
    pressAt_ = event->pos();
}

void DosFileBox::mouseMoveEvent(QMouseEvent* event) {
    // A drag begins once the pointer has gone the platform's start distance from the press, so a
    // shaky click stays a click. Until then the list handles the move itself.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton) ||
        (event->pos() - pressAt_).manhattanLength() < QApplication::startDragDistance()) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    // Cleared before exec, so one press starts at most one drag.
    pressed_ = false;
    const QString name = CurrentFile();
    if (name.isEmpty()) return;
    // The texts come from the shared drag state and not from the row, which shows just the name.
    const filelist::DragState& d = filelist::Drag();
    auto* mime = new QMimeData;
    // The order matters: DropOnActionButton cuts at the first line feed, so the date must come
    // first and hold none itself.
    mime->setData(kFileBoxDragFormat, QByteArray::fromStdString(d.dateText + "\n" + d.draggedLine));
    mime->setText(name);
    // The drag takes over the mime data, and Qt deletes the drag when it is done.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec returns when the drag has ended. A drop inside this program is thus handled while the
    // drag state still holds the file.
    drag->exec(Qt::CopyAction);
    // Whatever the target did, the dragged file is forgotten.
    filelist::ClearDrag();
}

// ---- binding ------------------------------------------------------------------

namespace {

// FilesToGet's keys, focus and drops.
class FileTypeFilter : public QObject {
  public:
    // Hangs itself on the edit as child and as event filter, so it lives as long as the field.
    // textEdited reports typing and not setText, so writing the corrected text back does not bring
    // the handler round again.
    FileTypeFilter(QLineEdit* edit, DosFileBox* file1) : QObject(edit), edit_(edit), file1_(file1) {
        edit->setAcceptDrops(true);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) {
            std::string text = Std(t);
            int cursor = edit_->cursorPosition();
            // The handler may change both text and cursor, and it is told whether the last key was
            // Enter.
            search::FilesToGet_Change(text, cursor, lastKeyEnter_);
            // setText moves the cursor and drops the undo history, so it is left out when the text
            // is unchanged. The cursor is set afterwards for that reason.
            if (edit_->text() != Q(text)) edit_->setText(Q(text));
            edit_->setCursorPosition(cursor);
        });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                // Noted before the field handles the key, since the textEdited that follows passes
                // it on.
                lastKeyEnter_ = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
                if (!lastKeyEnter_) return false;
                // The commands read the form's model, not the widget, so the typed text goes there
                // first.
                ui::Form().FilesToGet.text = Std(edit_->text());
                search::FilesToGet_Enter();
                search::RefreshFilesFound();
                return true;  // swallowed
            }
            case QEvent::FocusOut: {
                // A message box or another window taking the focus is no leaving.
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                // FilesToGet_LostFocus may open a message box, which takes the focus and brings a
                // second FocusOut. leaving_ keeps that one from starting the check again.
                if (leaving_ || reason == Qt::ActiveWindowFocusReason ||
                    reason == Qt::PopupFocusReason)
                    return false;
                leaving_ = true;
                ui::Form().FilesToGet.text = Std(edit_->text());
                const bool ok = search::FilesToGet_LostFocus();
                if (!ok) {
                    QPointer<QLineEdit> edit = edit_;
                    // Focus is still on its way to the next control here. The queued call brings
                    // it back once that is finished, and the QPointer covers a field deleted in
                    // between.
                    QMetaObject::invokeMethod(
                        edit_,
                        [edit] {
                            if (edit) edit->setFocus();
                        },
                        Qt::QueuedConnection);
                }
                leaving_ = false;
                // The line edit still needs the event for its own leaving, such as hiding the
                // cursor.
                return false;
            }
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                // Judged by the source widget, not the format. Every drag is answered here, since
                // the line edit would otherwise insert the dropped text by itself.
                if (drag->source() == file1_)
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (drop->source() == file1_) {
                    search::FilesToGet_Drop(Std(file1_->CurrentFile()));
                    drop->acceptProposedAction();
                }
                // Runs for a refused source too. For a drag from the file box, mouseMoveEvent
                // clears the state once more after exec.
                filelist::ClearDrag();
                return true;
            }
            default:
                return false;
        }
    }

  private:
    QLineEdit* edit_;
    DosFileBox* file1_;
    bool lastKeyEnter_ = false;
    bool leaving_ = false;
};

// A double click on a scope option.
class ScopeDoubleClick : public QObject {
  public:
    ScopeDoubleClick(QRadioButton* button, int index) : QObject(button), index_(index) {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The first click of the pair has already gone out as DriveSelect_Click. Swallowing the
        // second press keeps the button from sending another.
        if (event->type() == QEvent::MouseButtonDblClick) {
            search::DriveSelect_DblClick(index_);
            return true;
        }
        return false;
    }

  private:
    int index_;
};

// Puts box where the named placeholder stands: same parent, geometry, design place and accessible
// name. The placeholder has to exist, since it is what gives the box a parent.
template <typename T>
void Replace(QWidget* client, const char* name, T* box) {
    if (QWidget* old = client->findChild<QWidget*>(name)) {
        box->setParent(old->parentWidget());
        box->setGeometry(old->geometry());
        box->setProperty("designPlace", old->property("designPlace"));  // it takes the place
        box->setAccessibleName(old->accessibleName());
        // deleteLater leaves the old widget in the tree until the event loop runs. Without its
        // name, findChild finds the new box at once.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    box->setObjectName(name);
    // setParent hides a widget, so it has to be shown again.
    box->show();
}

}  // namespace

// The replacing comes first: the field's filter and the change hook below keep pointers to the new
// boxes. Controls looked up by name may be missing and are then skipped.
void BindDriveControls(QuarnForm* form) {
    QWidget* client = form->centralWidget();
    auto* drive1 = new DosDriveBox;
    auto* dir1 = new DosDirBox;
    auto* file1 = new DosFileBox;
    Replace(client, "Drive1", drive1);
    Replace(client, "Dir1", dir1);
    Replace(client, "File1", file1);
    file1->setDragEnabled(false);  // the box starts its own drag with the file's texts

    new FileTypeFilter(form->FilesToGet(), file1);
    for (int i = 0; i < 3; ++i) {
        QRadioButton* r = form->DriveSelect(i);
        new ScopeDoubleClick(r, i);
        QObject::connect(r, &QRadioButton::clicked, form, [i] { search::DriveSelect_Click(i); });
    }
    for (int i = 0; i < 12; ++i) {
        QObject::connect(form->Button1(i), &QPushButton::clicked, form,
                         [i] { search::Button1_Click(i); });
    }
    if (auto* b = client->findChild<QPushButton*>("SetTypes"))
        QObject::connect(b, &QPushButton::clicked, form, [] { search::SetTypes_Click(); });
    auto* savePlace = client->findChild<QToolButton*>("SavePlace");
    auto* goBack = client->findChild<QToolButton*>("GoBack");
    if (savePlace) {
        // A click toggles a checkable button by itself; the change hook then sets it to what
        // RememberedPlaces says.
        savePlace->setCheckable(true);
        QObject::connect(savePlace, &QToolButton::clicked, form, [] { search::SavePlace_Click(); });
    }
    if (goBack)
        QObject::connect(goBack, &QToolButton::clicked, form, [] { search::GoBack_Click(); });
    if (auto* label3 = client->findChild<ClickLabel*>("Label3"))
        QObject::connect(label3, &ClickLabel::clicked, form, [] { search::Label3_Click(); });
    if (QAction* a = form->MenuItem("CreateDirMenu"))
        QObject::connect(a, &QAction::triggered, form, [] { search::CreateDirMenu_Click(); });
    if (QAction* a = form->MenuItem("RemoveDirMenu"))
        QObject::connect(a, &QAction::triggered, form, [] { search::RemoveDirMenu_Click(); });
    // Copies and deletions elsewhere make the boxes read the disk again.
    actions::SetRefreshHooks(
        [] {
            search::RefreshBoxes();
            search::RefreshFilesFound();
        },
        [] { search::RefreshBoxes(); });
    RegisterDriveWindow();
    RegisterFileButtonWindow(form);

    // The boxes follow the model: a refresh re-reads the disk, a changed
    // directory or pattern shows at once.
    QPointer<DosDriveBox> d1 = drive1;
    // The form model outlives the window, so its hook holds guarded pointers and skips a widget
    // that has gone.
    QPointer<DosDirBox> dd = dir1;
    QPointer<DosFileBox> f1 = file1;
    QPointer<QToolButton> sp = savePlace, gb = goBack;
    // There is one onChange slot, so the earlier hook is kept and called first; overwriting it
    // would cut off whatever was bound before.
    auto previous = ui::Form().onChange;
    auto shown = std::make_shared<std::tuple<unsigned, std::string, std::string>>(
        ~0u, std::string(), std::string());
    // The lambda can't alter its own captures, so the last state shown sits behind a shared
    // pointer, which copies of the hook share as well.
    ui::Form().onChange = [previous, d1, dd, f1, sp, gb, shown] {
        if (previous) previous();
        const auto now = std::make_tuple(search::BoxesGeneration(), search::FileBoxPath(),
                                         ui::Form().filePattern);
        // The form reports many changes that don't concern the boxes. Comparing generation, path
        // and pattern spares a disk read for those.
        if (now != *shown) {
            *shown = now;
            if (d1) d1->Reload();
            if (dd) dd->Reload();
            if (f1) f1->Reload();
        }
        const search::Places& p = search::RememberedPlaces();
        if (sp) sp->setChecked(p.savedShown);
        if (gb) gb->setEnabled(p.goBackEnabled);
    };
    // Runs the hook once, so boxes and buttons start out in step with the model.
    ui::Form().Changed();
}

}  // namespace windows
